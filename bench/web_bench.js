// The page's costs in headless Chromium: the whole demo in the deterministic mode (as a multiple
// of real time), the bytes a visitor's browser loads, and the CPU that real-time play takes.
// Usage: NODE_PATH=/usr/share/nodejs node bench/web_bench.js [WEB_OUT] [SECONDS]
'use strict';
const {execFileSync} = require('child_process');
const os = require('os');
const fs = require('fs');
const path = require('path');
const {Browser} = require('../tests/web/cdp.js');
const {serve} = require('../tests/web/serve.js');

const web = process.argv[2] || 'build-web';
const playSeconds = Number(process.argv[3] || 30);
const kTicks = 100;  // USER_HZ: /proc's CPU times are in these

// CPU seconds so far of a process and all of its descendants.
function cpuSeconds(root) {
  const children = new Map();
  const ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
      ticks.set(Number(entry), Number(fields[11]) + Number(fields[12]));
    } catch (error) {
      // Ended meanwhile.
    }
  }
  let total = 0;
  const queue = [root];
  while (queue.length) {
    const pid = queue.pop();
    total += ticks.get(pid) || 0;
    queue.push(...(children.get(pid) || []));
  }
  return total / kTicks;
}

async function deterministic(base) {
  const browser = await Browser.launch();
  const rows = [];
  for (const keys of ['2 ', '14']) {
    const started = Date.now();
    const page = await browser.open(`${base}index.html?render&keys=${encodeURIComponent(keys)}`);
    await page.waitFor("document.title === 'HALCYONE done'", 600000, 100);
    const wall = (Date.now() - started) / 1000;
    const log = (await page.evaluate("document.getElementById('frame-log').textContent")).trim().split('\n');
    const machine = Number(log[log.length - 1].split('\t')[1]);
    rows.push({keys, machine, wall, times: machine / wall});
  }
  await browser.close();
  return rows;
}

async function realtime(base) {
  const browser = await Browser.launch(['--autoplay-policy=no-user-gesture-required']);
  const page = await browser.open(`${base}index.html?presentation-log`);
  await page.send('Network.enable');
  let bytes = 0;
  const files = new Map();
  const listener = (message) => {
    if (message.sessionId !== page.sessionId) return;
    if (message.method === 'Network.responseReceived') {
      files.set(message.params.requestId, message.params.response.url);
    } else if (message.method === 'Network.loadingFinished') {
      bytes += message.params.encodedDataLength;
    }
  };
  browser.listeners.push(listener);
  // The load has begun before Network.enable: load it again with the meter running.
  await page.send('Page.reload', {ignoreCache: true});
  await page.waitFor("document.getElementById('console').textContent.includes('Select:')", 30000);
  await new Promise((r) => setTimeout(r, 500));
  const loaded = {bytes, files: files.size};
  await page.key('Digit1', '1');
  await page.key('Digit4', '4');
  await new Promise((r) => setTimeout(r, 3000));
  const cpu0 = cpuSeconds(browser.child.pid);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, playSeconds * 1000));
  const cpu = (cpuSeconds(browser.child.pid) - cpu0) / ((Date.now() - t0) / 1000);
  const presented = await page.evaluate('window.halcyone.presentationLog()');
  await browser.close();
  return {loaded, cpu, presented};
}

(async () => {
  const server = await serve(web);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const sizes = fs.readdirSync(web).map((f) => [f, fs.statSync(path.join(web, f)).size]);
  console.log('Files of the page:');
  for (const [f, size] of sizes) console.log(`  ${f.padEnd(20)} ${size.toLocaleString('en')} bytes`);
  const runs = await deterministic(base);
  for (const r of runs) {
    console.log(`deterministic, keys "${r.keys}": ${r.machine.toFixed(1)} machine s in ${r.wall.toFixed(2)} s: ` +
                `${r.times.toFixed(1)} x real time`);
  }
  const {loaded, cpu, presented} = await realtime(base);
  console.log(`transfer of a visit: ${loaded.bytes.toLocaleString('en')} bytes in ${loaded.files} files`);
  console.log(`real-time play with music (headless, software drawing): ${(cpu * 100).toFixed(0)} % ` +
              `of one core over ${playSeconds} s, all of Chromium's processes`);
  // What the canvas showed over that time, by the window's measure (bench/presentation_stats.py).
  const log = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-bench-')), 'shown.tsv');
  fs.writeFileSync(log, presented);
  console.log('presentation of real-time play in the page:');
  console.log(execFileSync('python3', [path.join(__dirname, 'presentation_stats.py'), log], {encoding: 'utf8'})
                  .trimEnd().replace(/^/gm, '  '));
  fs.rmSync(path.dirname(log), {recursive: true, force: true});
  server.close();
})();
