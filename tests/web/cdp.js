// Headless Chromium driven through its DevTools protocol: a fresh profile, a page, its console,
// script evaluation and screenshots. The socket is Debian's `ws` module (node-ws).
'use strict';
const {spawn} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const WebSocket = require('ws');

function chromiumPath() {
  for (const name of [process.env.CHROMIUM, '/usr/bin/chromium', '/usr/bin/chromium-browser']) {
    if (name && fs.existsSync(name)) return name;
  }
  return null;
}

class Browser {
  // Starts Chromium; rejects when it cannot start (the caller may skip then).
  static async launch(extraFlags = []) {
    const binary = chromiumPath();
    if (!binary) throw new Error('no Chromium found (/usr/bin/chromium)');
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-chromium-'));
    const flags = [
      '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
      '--remote-debugging-port=0', '--window-size=1280,960', ...extraFlags,
    ];
    if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
    const child = spawn(binary, [...flags, 'about:blank'], {stdio: ['ignore', 'ignore', 'pipe']});
    const endpoint = await new Promise((resolve, reject) => {
      let said = '';
      const timer = setTimeout(() => reject(new Error(`Chromium did not start: ${said.trim()}`)), 30000);
      child.stderr.on('data', (chunk) => {
        said += chunk;
        const found = /DevTools listening on (ws:\/\/\S+)/.exec(said);
        if (found) {
          clearTimeout(timer);
          resolve(found[1]);
        }
      });
      child.once('exit', (code) => {
        clearTimeout(timer);
        reject(new Error(`Chromium ended at once (status ${code}): ${said.trim()}`));
      });
    });
    const browser = new Browser(child, profile);
    await browser.connect(endpoint);
    return browser;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.listeners = [];
  }

  connect(endpoint) {
    this.socket = new WebSocket(endpoint, {perMessageDeflate: false, maxPayload: 256 * 1024 * 1024});
    this.socket.on('message', (data) => {
      const message = JSON.parse(data.toString());
      if (message.id && this.waiting.has(message.id)) {
        const {resolve, reject} = this.waiting.get(message.id);
        this.waiting.delete(message.id);
        if (message.error) reject(new Error(`${message.error.message} ${message.error.data || ''}`));
        else resolve(message.result);
      } else if (message.method) {
        for (const listener of this.listeners) listener(message);
      }
    });
    return new Promise((resolve, reject) => {
      this.socket.once('open', resolve);
      this.socket.once('error', reject);
    });
  }

  send(method, params = {}, sessionId = undefined) {
    const id = this.nextId++;
    const message = {id, method, params};
    if (sessionId) message.sessionId = sessionId;
    this.socket.send(JSON.stringify(message));
    return new Promise((resolve, reject) => this.waiting.set(id, {resolve, reject}));
  }

  // A new tab at `url`, with its console and uncaught exceptions collected from the start;
  // `before`, if given, is a script that runs in the page before the page's own.
  async open(url, before = '') {
    const {targetId} = await this.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
    const page = new Page(this, sessionId, targetId);
    this.listeners.push((message) => {
      if (message.sessionId === sessionId) page.event(message);
    });
    await page.send('Runtime.enable');
    await page.send('Log.enable');
    await page.send('Page.enable');
    if (before) await page.send('Page.addScriptToEvaluateOnNewDocument', {source: before});
    await page.send('Page.navigate', {url});
    return page;
  }

  async close() {
    try {
      await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
    } catch (error) {
      // Gone already.
    }
    this.socket.close();
    if (this.child.exitCode === null) {
      const gone = new Promise((r) => this.child.once('exit', r));
      this.child.kill('SIGKILL');
      await gone;
    }
    // Chromium's helpers may still be writing the profile for a moment after it ended.
    for (let attempt = 0; ; ++attempt) {
      try {
        fs.rmSync(this.profile, {recursive: true, force: true});
        return;
      } catch (error) {
        if (attempt === 20) return;
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  }
}

class Page {
  constructor(browser, sessionId, targetId) {
    this.browser = browser;
    this.sessionId = sessionId;
    this.targetId = targetId;
    this.errors = [];
    this.messages = [];
  }

  send(method, params = {}) {
    return this.browser.send(method, params, this.sessionId);
  }

  event(message) {
    const p = message.params || {};
    if (message.method === 'Runtime.consoleAPICalled') {
      const text = (p.args || []).map((a) => (a.value !== undefined ? a.value : a.description)).join(' ');
      this.messages.push(`${p.type}: ${text}`);
      if (p.type === 'error' || p.type === 'assert') this.errors.push(`console.${p.type}: ${text}`);
    } else if (message.method === 'Runtime.exceptionThrown') {
      const d = p.exceptionDetails || {};
      this.errors.push(`exception: ${d.exception ? d.exception.description : d.text}`);
    } else if (message.method === 'Log.entryAdded' && p.entry && p.entry.level === 'error') {
      this.errors.push(`log: ${p.entry.text} ${p.entry.url || ''}`);
    }
  }

  async evaluate(expression) {
    const result = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
    if (result.exceptionDetails) throw new Error(`evaluation failed: ${result.exceptionDetails.text}`);
    return result.result.value;
  }

  // Polls `expression` until it is truthy; its value, or an error after `ms`.
  async waitFor(expression, ms, every = 50) {
    const end = Date.now() + ms;
    for (;;) {
      const value = await this.evaluate(expression).catch(() => undefined);
      if (value) return value;
      if (Date.now() > end) throw new Error(`timed out after ${ms} ms waiting for ${expression}`);
      await new Promise((r) => setTimeout(r, every));
    }
  }

  // Hides the page behind a new tab for `ms`, then brings it to the front again.
  async hideFor(ms) {
    const {targetId} = await this.browser.send('Target.createTarget', {url: 'about:blank'});
    await new Promise((r) => setTimeout(r, ms));
    await this.browser.send('Target.activateTarget', {targetId: this.targetId});
    await this.browser.send('Target.closeTarget', {targetId});
  }

  // A key held down (keyDown), or let go (keyUp).
  async keyEvent(type, code, key) {
    const keyCode = key.length === 1 ? key.toUpperCase().charCodeAt(0) : (key === ' ' ? 32 : 0);
    await this.send('Input.dispatchKeyEvent',
                    {type, code, key, windowsVirtualKeyCode: keyCode,
                     text: type === 'keyDown' && key.length === 1 ? key : undefined});
  }

  async key(code, key) {
    const keyCode = key.length === 1 ? key.toUpperCase().charCodeAt(0) : 0;
    const common = {code, key, windowsVirtualKeyCode: keyCode};
    await this.send('Input.dispatchKeyEvent', {type: 'keyDown', text: key.length === 1 ? key : undefined, ...common});
    await this.send('Input.dispatchKeyEvent', {type: 'keyUp', ...common});
  }

  // A PNG of the page, as a Buffer; `scale` below 1 makes it smaller and quicker.
  async screenshot(scale = 1) {
    const params = {format: 'png'};
    if (scale !== 1) {
      const [width, height] = await this.evaluate('[innerWidth, innerHeight]');
      params.clip = {x: 0, y: 0, width, height, scale};
    }
    const {data} = await this.send('Page.captureScreenshot', params);
    return Buffer.from(data, 'base64');
  }
}

module.exports = {Browser, chromiumPath};
