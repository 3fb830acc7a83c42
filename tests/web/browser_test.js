// The page in headless Chromium, against the local server on 127.0.0.1.
//   node browser_test.js render    the deterministic mode's frame logs equal the native renderer's
//                                  over the whole demo, music off ("2 ") and on ("14")
//   node browser_test.js realtime  the page loads without a console error and shows the setup;
//                                  after the keys 1 and 4 the canvas shows the opening's title
//                                  within 2 s and the sound is not silent; machine time follows
//                                  the page's clock, and a hidden page pauses and goes on from
//                                  where it was; a page whose program
//                                  file or WebAssembly does not load, or a browser without
//                                  WebAssembly or Web Audio, says so in one line (the last as a
//                                  notice, not an error); so do a page opened as a file and a
//                                  program file cut short, before the setup
//   node browser_test.js replay    real-time play from 362 s with ?record&frame-log, Space held 2 s
//                                  in the credits, then L and Esc: the page's frame log equals the
//                                  native renderer's --replay of the page's recording, music off
//                                  and on
//   node browser_test.js controls  a link to a moment (?keys=14#t=135) waits for a key, then starts
//                                  at 2:15; clicking effect 9's mark on the bar shows the landscape
//                                  within 1.5 s (its name on hover); F7 goes 10 s back; the bar
//                                  links to the moment it shows
// Environment: HALCYONE_BUILD_DIR (halcyone-render and halcyone.exe), HALCYONE_WEB_OUT (the page).
// Exit status 77 (skipped) only where Chromium cannot start.
'use strict';
const {execFileSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const {Browser} = require('./cdp.js');
const {serve} = require('./serve.js');

const kSkipped = 77;
const build = process.env.HALCYONE_BUILD_DIR || 'build';
const web = process.env.HALCYONE_WEB_OUT || 'build-web';
const mode = process.argv[2];

let failures = 0;
function check(ok, what, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? `: ${detail}` : ''}`);
  if (!ok) ++failures;
}

function nativeFrameLog(keys) {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-web-')), 'frames.tsv');
  execFileSync(path.resolve(build, 'halcyone-render'), ['--keys', keys, '--frame-log', file],
               {cwd: build, stdio: ['ignore', 'ignore', 'ignore']});
  const log = fs.readFileSync(file, 'utf8');
  fs.rmSync(path.dirname(file), {recursive: true, force: true});
  return log;
}

// The first line where two logs differ, for the message.
function firstDifference(a, b) {
  const x = a.split('\n');
  const y = b.split('\n');
  for (let i = 0; i < Math.max(x.length, y.length); ++i) {
    if (x[i] !== y[i]) return `line ${i + 1}: native "${x[i]}", page "${y[i]}"`;
  }
  return '';
}

async function render(browser, base) {
  for (const keys of ['2 ', '14']) {
    const expected = nativeFrameLog(keys);
    const started = Date.now();
    const page = await browser.open(`${base}index.html?render&keys=${encodeURIComponent(keys)}`);
    await page.waitFor("document.title === 'HALCYONE done' || document.title === 'HALCYONE: error'",
                       480000, 250);
    const seconds = (Date.now() - started) / 1000;
    const got = await page.evaluate("document.getElementById('frame-log').textContent");
    const status = await page.evaluate("document.getElementById('frame-log').dataset.status");
    check(status === '0', `keys "${keys}": the demo ends with status 0`, `status ${status}`);
    check(got === expected, `keys "${keys}": the frame log equals the native one`,
          got === expected ? `${expected.split('\n').length - 2} refreshes in ${seconds.toFixed(1)} s`
                           : firstDifference(expected, got));
    check(page.errors.length === 0, `keys "${keys}": no console error`, page.errors.join('; '));
  }
}

// The colours of the opening's title (the overlay's registers 224..255) that its background never
// shows, as the native renderer draws the first two seconds with music.
const kOverlayFirst = 224;
function titleColours() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-web-'));
  execFileSync(path.resolve(build, 'halcyone-render'),
               ['--keys', '14', '--raw', dir, '--every', '7', '--to', '2'],
               {cwd: build, stdio: ['ignore', 'ignore', 'ignore']});
  const widen = (v) => ((v & 63) << 2) | ((v & 63) >> 4);
  const title = new Map();
  const background = [];
  for (const name of fs.readdirSync(dir)) {
    const raw = fs.readFileSync(path.join(dir, name));
    const dac = raw.subarray(64000, 64768);
    const seen = new Set(raw.subarray(0, 64000));
    for (const index of seen) {
      const rgb = [0, 1, 2].map((c) => widen(dac[index * 3 + c]));
      if (index >= kOverlayFirst) title.set(rgb.join(), rgb);
      else background.push(rgb);
    }
  }
  fs.rmSync(dir, {recursive: true, force: true});
  const near = (a, b, d) => a.every((v, c) => Math.abs(v - b[c]) <= d);
  return [...title.values()].filter((t) => !background.some((b) => near(t, b, 24)));
}

// The share of a screenshot's pixels in the title's colours across the middle fifth of the page,
// where the title stands, and above and below it, where it does not.
async function titleShare(page, colours) {
  const png = (await page.screenshot(0.25)).toString('base64');
  return page.evaluate(`(async () => {
    const colours = ${JSON.stringify(colours)};
    const picture = new Image();
    picture.src = 'data:image/png;base64,${png}';
    await picture.decode();
    const c = document.createElement('canvas');
    c.width = picture.width;
    c.height = picture.height;
    const g = c.getContext('2d');
    g.drawImage(picture, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const count = [0, 0];
    const all = [0, 0];
    for (let i = 0; i < d.length; i += 4) {
      const y = Math.floor(i / 4 / c.width) / c.height;
      const band = y >= 0.4 && y < 0.6 ? 0 : 1;
      ++all[band];
      if (colours.some((t) => Math.abs(d[i] - t[0]) <= 8 && Math.abs(d[i + 1] - t[1]) <= 8 &&
                              Math.abs(d[i + 2] - t[2]) <= 8)) {
        ++count[band];
      }
    }
    return {inside: count[0] / all[0], outside: count[1] / all[1]};
  })()`);
}

async function realtime(browser, base) {
  const page = await browser.open(`${base}index.html`);
  const setup = await page.waitFor(
      "document.getElementById('console').textContent.includes('Select:') && " +
      "document.getElementById('console').textContent", 30000).catch(() => '');
  check(setup.includes('1 - SOUND BLASTER MUSIC (autodetect)') && setup.includes('2 - NO MUSIC'),
        'the setup shows its text on the page');
  const colours = titleColours();
  check(colours.length >= 4, 'the native opening has title colours of its own', `${colours.length}`);
  const before = await titleShare(page, colours);
  check(before.inside + before.outside < 0.001, 'the setup screen has none of the title colours');
  await page.key('Digit1', '1');
  await page.waitFor("document.getElementById('console').textContent.includes('22000 Hz')", 5000)
      .catch(() => {});
  await page.key('Digit4', '4');
  const pressed = Date.now();
  // Each screenshot shows the page as it was when it was asked for.
  const shows = (s) => s.inside >= 0.1 && s.outside < s.inside / 10;
  let share = {inside: 0, outside: 0};
  let after = 0;
  while (!shows(share) && Date.now() - pressed < 2000) {
    after = Date.now() - pressed;
    share = await titleShare(page, colours);
  }
  check(shows(share), 'the canvas shows the opening within 2 s',
        `${(share.inside * 100).toFixed(1)} % of the title's band in its colours, ` +
        `${(share.outside * 100).toFixed(1)} % of the rest, after ${after} ms`);
  let level = 0;
  while (Date.now() - pressed < 5000 && level < 0.01) {
    level = await page.evaluate('window.halcyone.audioLevel()');
    await new Promise((r) => setTimeout(r, 100));
  }
  check(level >= 0.01, 'the sound is not silent', `level ${level.toFixed(3)}`);

  const state = () => page.evaluate('window.halcyone.state()');
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const first = await state();
  const firstAt = Date.now();
  await sleep(3000);
  const second = await state();
  const wall = Date.now() - firstAt;
  const ran = second.machineMs - first.machineMs;
  check(Math.abs(ran - wall) < 300, 'machine time follows the page\'s clock',
        `${ran.toFixed(0)} machine ms in ${wall} ms`);
  const hiddenAt = Date.now();
  await page.hideFor(3000);
  await sleep(1500);  // a hidden page's timers run once a second: the demo may wake late
  const shown = await state();
  const paused = (Date.now() - hiddenAt) - (shown.machineMs - second.machineMs);
  check(shown.stalls > second.stalls && paused > 2000, 'a hidden page pauses the demo',
        `${paused.toFixed(0)} ms of ${Date.now() - hiddenAt} taken out, ${shown.stalls - second.stalls} re-anchoring`);
  await sleep(1000);
  const later = await state();
  const on = later.machineMs - shown.machineMs;
  check(on > 700 && on < 1300 && (later.order > shown.order || later.row > shown.row),
        'and goes on from where it was, with its music', `${on.toFixed(0)} machine ms in the next second, ` +
        `music ${shown.order}:${shown.row} -> ${later.order}:${later.row}`);
  check(page.errors.length === 0, 'no console error', page.errors.join('; '));
}

// What the page played is the virtual-time run: its recording replays natively to its frame log.
async function replay(browser, base) {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  for (const [name, keys] of [['music off', [['Digit2', '2'], ['Space', ' ']]],
                              ['music on', [['Digit1', '1'], ['Digit4', '4']]]]) {
    const page = await browser.open(`${base}index.html?start=362&record&frame-log`);
    await page.waitFor("document.getElementById('console').textContent.includes('Select:')", 30000);
    for (const [code, key] of keys) {
      await page.key(code, key);
      await sleep(300);
    }
    const inCredits = await page.waitFor(
        'window.halcyone.state() && window.halcyone.state().call === 15 && ' +
        'window.halcyone.state().seenMs > 368500', 90000, 100).then(() => true, () => false);
    check(inCredits, `${name}: the page plays on to the credits`);
    await page.keyEvent('keyDown', 'Space', ' ');
    await sleep(2000);
    await page.keyEvent('keyUp', 'Space', ' ');
    await sleep(300);
    await page.key('KeyL', 'l');
    await sleep(300);
    await page.key('Escape', 'Escape');
    const ended = await page.waitFor("document.title === 'HALCYONE: ended'", 20000).then(() => true, () => false);
    check(ended, `${name}: Esc ends the demo`);
    const recording = await page.evaluate("document.getElementById('recording').textContent");
    const log = await page.evaluate("document.getElementById('frame-log').textContent");
    check(/^port .* 0x39$/m.test(recording) && /^end .* exit 0$/m.test(recording),
          `${name}: the recording holds Space and the end by Esc`);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-web-'));
    fs.writeFileSync(path.join(dir, 'run.txt'), recording);
    execFileSync(path.resolve(build, 'halcyone-render'),
                 ['--replay', path.join(dir, 'run.txt'), '--frame-log', path.join(dir, 'frames.tsv')],
                 {cwd: build, stdio: ['ignore', 'ignore', 'ignore']});
    const expected = fs.readFileSync(path.join(dir, 'frames.tsv'), 'utf8');
    fs.rmSync(dir, {recursive: true, force: true});
    check(log.length > 0 && log === expected, `${name}: the page's frame log equals the native replay's`,
          log === expected ? `${expected.split('\n').length - 2} refreshes` : firstDifference(expected, log));
    check(page.errors.length === 0, `${name}: no console error`, page.errors.join('; '));
  }
}

// A link to a moment, the bar's effect marks, a seek back and the link the bar offers.
async function controls(browser, base) {
  const timeline = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-web-')), 't.jsonl');
  execFileSync(path.resolve(build, 'halcyone-render'), ['--keys', '14', '--timeline', timeline, '--to', '240'],
               {cwd: build, stdio: ['ignore', 'ignore', 'ignore']});
  const enter = fs.readFileSync(timeline, 'utf8').split('\n').filter((l) => l.includes('"enter"'))
      .map((l) => JSON.parse(l));
  fs.rmSync(path.dirname(timeline), {recursive: true, force: true});
  const landscape = enter.find((e) => e.call === 9);
  check(landscape && landscape.entry === 'run_dot_landscape', 'effect 9 is the landscape');

  const page = await browser.open(`${base}index.html?keys=14#t=135`);
  const gate = await page.waitFor("document.getElementById('gate') && document.getElementById('gate').textContent",
                                  30000).catch(() => '');
  check(gate === 'Click or press a key to play', 'a link to a moment waits for a gesture', gate);
  await page.key('KeyX', 'x');
  const pressed = Date.now();
  const started = await page.waitFor(
      'window.halcyone.state() && window.halcyone.state().shownMs >= 135000 && window.halcyone.state()',
      10000, 20).catch(() => null);
  check(started && started.shownMs < 136500 && Date.now() - pressed < 3000, 'the link starts at 2:15',
        started ? `${started.shownMs.toFixed(0)} ms shown after ${Date.now() - pressed} ms` : 'never');

  // The bar shows when the pointer moves; effect 9's mark is clicked where it stands.
  await page.send('Input.dispatchMouseEvent', {type: 'mouseMoved', x: 200, y: 200});
  const mark = await page.waitFor(`(() => {
    const m = document.querySelector('#track .mark[data-call="9"]');
    if (!m || document.getElementById('controls').hidden) return null;
    const r = m.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  })()`, 5000).catch(() => null);
  check(mark !== null, 'the bar shows its effect marks when the pointer moves');
  if (mark) {
    for (const type of ['mouseMoved', 'mousePressed', 'mouseReleased']) {
      await page.send('Input.dispatchMouseEvent', {type, x: mark.x, y: mark.y, button: 'left', clickCount: 1});
    }
    const clicked = Date.now();
    const shown = await page.waitFor(
        `window.halcyone.state().call === 9 && window.halcyone.state().shownMs >= ${landscape.t * 1000} && ` +
        'window.halcyone.state()', 5000, 20).catch(() => null);
    const after = Date.now() - clicked;
    check(shown && after <= 1500, 'clicking effect 9 shows the landscape within 1.5 s',
          shown ? `after ${after} ms, at ${shown.shownMs.toFixed(0)} ms` : 'never');
    const hover = await page.evaluate(`document.querySelector('#track .mark[data-call="9"]').title`);
    check(hover === '9/15 dot landscape', 'its mark is named on hover', hover);
  }

  // F7 from the landscape's first seconds: a seek back, a new machine replaying to it.
  await new Promise((r) => setTimeout(r, 1500));
  const before = await page.evaluate('window.halcyone.state().shownMs');
  await page.key('F7', 'F7');
  const pressedBack = Date.now();
  // The picture itself goes back: the new machine's refreshes are shown, though they count anew.
  const back = await page.waitFor(
      `window.halcyone.state().shownMs < ${before - 5000} && window.halcyone.state()`, 5000, 20)
      .catch(() => null);
  check(back !== null, 'F7 shows the picture of 10 s before',
        back ? `${before.toFixed(0)} -> ${back.shownMs.toFixed(0)} ms after ${Date.now() - pressedBack} ms` : 'never');
  // A pause holds the sound device too, and playing on starts it again; machine time stands.
  const playing = await page.waitFor("window.halcyone.state().sound === 'running'", 5000).catch(() => false);
  check(playing, 'the music plays', await page.evaluate('window.halcyone.state().sound'));
  await page.key('F9', 'F9');
  const held = await page.waitFor("window.halcyone.state().sound === 'suspended' && window.halcyone.state()",
                                  3000, 20).catch(() => null);
  check(held !== null, 'a pause holds the sound', await page.evaluate('window.halcyone.state().sound'));
  await new Promise((r) => setTimeout(r, 1000));
  const still = await page.evaluate('window.halcyone.state()');
  check(held && still.machineMs === held.machineMs, 'machine time stands in a pause',
        held ? `${held.machineMs} -> ${still.machineMs} ms` : '');
  await page.key('F9', 'F9');
  const resumed = await page.waitFor("window.halcyone.state().sound === 'running'", 3000).catch(() => false);
  check(resumed, 'playing on starts the sound again', await page.evaluate('window.halcyone.state().sound'));
  await new Promise((r) => setTimeout(r, 1500));
  const link = await page.evaluate(`(() => {
    document.getElementById('link').click();
    return document.getElementById('link').dataset.link;
  })()`);
  check(/\?keys=14#t=2[12][0-9]$/.test(link || ''), 'the bar links to this moment', link);
  check(page.errors.length === 0, 'no console error', page.errors.join('; '));
}

async function missingFiles(browser, base) {
  for (const file of ['halcyone.exe.gz', 'halcyone.wasm.gz', 'halcyone.js']) {
    const server = await serve(web, 0, [file]);
    const page = await browser.open(`http://127.0.0.1:${server.address().port}/index.html`);
    const line = await page.waitFor(
        "document.getElementById('status').className === 'error' && " +
        "document.getElementById('status').textContent", 20000).catch(() => '');
    check(line.includes(file) && !line.includes('\n'), `without ${file} the page says so in one line`,
          JSON.stringify(line));
    server.close();
  }
  const noWasm = await browser.open(`${base}index.html`, 'delete window.WebAssembly;');
  const line = await noWasm.waitFor("document.getElementById('status').className === 'error' && " +
                                    "document.getElementById('status').textContent", 20000).catch(() => '');
  check(line.includes('cannot run WebAssembly'), 'a browser without WebAssembly is told so', line);
  // Without Web Audio the setup still runs; the music gives way to the timer clock, and the page
  // says so as a notice, not as an error.
  const noAudio = await browser.open(`${base}index.html`,
                                     'delete window.AudioContext; delete window.webkitAudioContext;');
  const told = await noAudio.waitFor("document.getElementById('status').className === 'notice' && " +
                                     "document.getElementById('console').textContent.includes('Select:') && " +
                                     "document.getElementById('status').textContent", 20000).catch(() => '');
  const title = await noAudio.evaluate('document.title');
  check(told.includes('no Web Audio') && !title.includes('error'),
        'a browser without Web Audio is told so as a notice and the setup runs', `${told} (${title})`);

  // Opened from the disk, the page says it must be served.
  const local = await browser.open(`file://${path.resolve(web, 'index.html')}`);
  const served = await local.waitFor("document.getElementById('status').className === 'error' && " +
                                     "document.getElementById('status').textContent", 20000).catch(() => '');
  check(served.includes('must be served') && served.includes('make serve'),
        'a page opened as a file says it must be served', served);

  // A program file cut short is told before the setup asks anything.
  const cut = fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-web-'));
  for (const name of fs.readdirSync(web)) {
    if (name !== 'halcyone.exe.gz') fs.symlinkSync(path.resolve(web, name), path.join(cut, name));
  }
  const whole = zlib.gunzipSync(fs.readFileSync(path.join(web, 'halcyone.exe.gz')));
  fs.writeFileSync(path.join(cut, 'halcyone.exe.gz'), zlib.gzipSync(whole.subarray(0, whole.length - 1000)));
  const cutServer = await serve(cut);
  const short = await browser.open(`http://127.0.0.1:${cutServer.address().port}/index.html`);
  const incomplete = await short.waitFor("document.getElementById('status').className === 'error' && " +
                                         "document.getElementById('status').textContent", 20000).catch(() => '');
  const asked = await short.evaluate("document.getElementById('console').textContent.includes('Select:')");
  check(incomplete.includes('halcyone.exe is incomplete') && !asked,
        'a program file cut short is told before the setup', incomplete);
  cutServer.close();
  fs.rmSync(cut, {recursive: true, force: true});
}

(async () => {
  if (!['render', 'realtime', 'replay', 'controls'].includes(mode)) {
    console.error('usage: node browser_test.js render|realtime|replay|controls');
    process.exit(64);
  }
  for (const file of ['index.html', 'halcyone.js', 'halcyone.wasm.gz', 'halcyone.exe.gz']) {
    if (!fs.existsSync(path.join(web, file))) {
      console.error(`${path.join(web, file)} is missing: build the page with make web`);
      process.exit(1);
    }
  }
  let browser;
  try {
    browser = await Browser.launch(mode !== 'render' ? ['--autoplay-policy=no-user-gesture-required'] : []);
  } catch (error) {
    console.log(`SKIPPED: Chromium cannot start here (${error.message})`);
    process.exit(kSkipped);
  }
  const server = await serve(web);
  const base = `http://127.0.0.1:${server.address().port}/`;
  try {
    if (mode === 'render') {
      await render(browser, base);
    } else if (mode === 'controls') {
      await controls(browser, base);
    } else if (mode === 'replay') {
      await replay(browser, base);
    } else {
      await realtime(browser, base);
      await missingFiles(browser, base);
    }
  } catch (error) {
    check(false, 'the browser test ran to its end', error.message);
  } finally {
    await browser.close();
    server.close();
  }
  process.exit(failures === 0 ? 0 : 1);
})();
