// The page's costs in headless Chromium: the whole demo in the deterministic mode (as a multiple
// of real time), the bytes a visitor's browser loads and how long until the setup's first line,
// the CPU that real-time play takes and the main thread's long tasks meanwhile; beside them the
// native programs' figures of the same run (halcyone-render, bench/realtime_cpu.sh).
// Usage: NODE_PATH=/usr/share/nodejs node bench/web_bench.js [WEB_OUT] [SECONDS] [BUILD_DIR]
'use strict';
const {execFileSync} = require('child_process');
const os = require('os');
const fs = require('fs');
const path = require('path');
const {Browser} = require('../tests/web/cdp.js');
const {serve} = require('../tests/web/serve.js');

const web = process.argv[2] || 'build-web';
const playSeconds = Number(process.argv[3] || 30);
const build = process.argv[4] || 'build';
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

// Before the page's own scripts: when the setup's first line shows, and the main thread's tasks
// of more than 50 ms once the demo plays (window.longTasks.length = 0 starts the count).
const kPageMeters = `
  window.firstLineMs = null;
  window.longTasks = [];
  new PerformanceObserver((list) => window.longTasks.push(...list.getEntries().map((e) => e.duration)))
      .observe({type: 'longtask'});
  document.addEventListener('DOMContentLoaded', () => {
    const screen = document.getElementById('console');
    new MutationObserver(() => {
      if (window.firstLineMs === null && screen.textContent.includes('SETUP')) window.firstLineMs = performance.now();
    }).observe(screen, {childList: true, characterData: true, subtree: true});
  });`;

// The native deterministic run of the same demo, for comparison.
function nativeDeterministic(keys) {
  const render = path.resolve(build, 'halcyone-render');
  if (!fs.existsSync(render)) return null;
  const log = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-bench-')), 'frames.tsv');
  const started = Date.now();
  execFileSync(render, ['--keys', keys, '--frame-log', log], {cwd: path.resolve(build), stdio: 'ignore'});
  const wall = (Date.now() - started) / 1000;
  fs.rmSync(path.dirname(log), {recursive: true, force: true});
  return wall;
}

async function realtime(base) {
  const browser = await Browser.launch(['--autoplay-policy=no-user-gesture-required']);
  const page = await browser.open(`${base}index.html?presentation-log`, kPageMeters);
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
  const loaded = {bytes, files: files.size, firstLineMs: await page.evaluate('window.firstLineMs')};
  await page.key('Digit1', '1');
  await page.key('Digit4', '4');
  await new Promise((r) => setTimeout(r, 3000));
  await page.evaluate('window.longTasks.length = 0');
  const cpu0 = cpuSeconds(browser.child.pid);
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, playSeconds * 1000));
  const cpu = (cpuSeconds(browser.child.pid) - cpu0) / ((Date.now() - t0) / 1000);
  const presented = await page.evaluate('window.halcyone.presentationLog()');
  const longTasks = JSON.parse(await page.evaluate('JSON.stringify(window.longTasks)'));
  await browser.close();
  return {loaded, cpu, presented, longTasks};
}

(async () => {
  const server = await serve(web);
  const base = `http://127.0.0.1:${server.address().port}/`;
  const sizes = fs.readdirSync(web).map((f) => [f, fs.statSync(path.join(web, f)).size]);
  console.log('Files of the page:');
  for (const [f, size] of sizes) console.log(`  ${f.padEnd(20)} ${size.toLocaleString('en')} bytes`);
  const runs = await deterministic(base);
  for (const r of runs) {
    const native = nativeDeterministic(r.keys);
    console.log(`deterministic, keys "${r.keys}": ${r.machine.toFixed(1)} machine s in ${r.wall.toFixed(2)} s: ` +
                `${r.times.toFixed(1)} x real time` +
                (native ? ` (native halcyone-render: ${native.toFixed(2)} s, ${(r.machine / native).toFixed(0)} x)` : ''));
  }
  const {loaded, cpu, presented, longTasks} = await realtime(base);
  console.log(`transfer of a visit: ${loaded.bytes.toLocaleString('en')} bytes in ${loaded.files} files; ` +
              `the setup's first line after ${Math.round(loaded.firstLineMs)} ms`);
  console.log(`real-time play with music (headless, no GPU): ${(cpu * 100).toFixed(1)} % ` +
              `of one core over ${playSeconds} s, all of Chromium's processes`);
  console.log(`main thread's tasks over 50 ms meanwhile: ${longTasks.length}` +
              (longTasks.length ? `, the longest ${Math.round(Math.max(...longTasks))} ms` : ''));
  // What the canvas showed over that time, by the window's measure (bench/presentation_stats.py).
  const log = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'halcyone-bench-')), 'shown.tsv');
  fs.writeFileSync(log, presented);
  console.log('presentation of real-time play in the page:');
  console.log(execFileSync('python3', [path.join(__dirname, 'presentation_stats.py'), log], {encoding: 'utf8'})
                  .trimEnd().replace(/^/gm, '  '));
  fs.rmSync(path.dirname(log), {recursive: true, force: true});
  server.close();
  // The window's cost of the same play, on the same machine in the same run.
  if (fs.existsSync(path.join(build, 'halcyone.exe'))) {
    console.log('real-time play in the window (bench/realtime_cpu.sh):');
    try {
      console.log(execFileSync('bash', [path.join(__dirname, 'realtime_cpu.sh'), build, String(playSeconds)],
                               {encoding: 'utf8'}).trimEnd().replace(/^/gm, '  '));
    } catch (error) {
      console.log(`  not measured (${error.message.split('\n')[0]})`);
    }
  }
})();
