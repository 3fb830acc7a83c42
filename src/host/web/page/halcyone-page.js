// The page around the program: it fetches the program file, starts the WebAssembly module with it
// in the module's file system, and gives the program its text screen, canvas, keys and sound.
// `?render&keys=2%20` runs the virtual-time renderer instead and shows its frame log.
'use strict';

(() => {
  const kWidth = 320;
  const kHeight = 200;
  const kGraphicsMode = 0x13;
  const kColumns = 80;
  // About 40 to 50 ms: short enough for the sync, long enough for a busy page.
  const audioBufferFrames = (rate) => (rate < 16000 ? 512 : 1024);

  const stage = document.getElementById('stage');
  const screenText = document.getElementById('console');
  const canvas = document.getElementById('screen');
  const statusLine = document.getElementById('status');
  const frameLog = document.getElementById('frame-log');
  const recordingText = document.getElementById('recording');
  const kRecordingFile = '/halcyone-recording.txt';
  const kFrameLogFile = '/halcyone-frame-log.tsv';
  const kReplayFile = '/halcyone-replay.txt';
  const fullscreenButton = document.getElementById('fullscreen');
  const cursor = document.createElement('span');
  cursor.className = 'cursor';
  const params = new URLSearchParams(location.search);
  const rendering = params.has('render');

  let module = null;
  let session = 0;
  let mode = 3;
  let failed = false;

  function say(line) {
    if (failed) return;
    statusLine.textContent = line;
    statusLine.className = '';
  }
  // Something the user should know that stops nothing: not shown as an error.
  function notice(line) {
    if (failed) return;
    statusLine.textContent = line;
    statusLine.className = 'notice';
  }
  function fail(line) {
    failed = true;
    statusLine.textContent = line;
    statusLine.className = 'error';
    document.title = 'HALCYONE: error';
  }

  // --- Picture: the VGA's 320 x 200, blown up by whole numbers without smoothing, then smoothly
  // to the 4:3 rectangle of the canvas, with black bars around it.
  const source = document.createElement('canvas');
  source.width = kWidth;
  source.height = kHeight;
  const sourceContext = source.getContext('2d');
  const image = sourceContext.createImageData(kWidth, kHeight);
  const sharp = document.createElement('canvas');
  const sharpContext = sharp.getContext('2d');
  const screenContext = canvas.getContext('2d', {alpha: false});
  const presented = [];
  const logging = params.has('presentation-log');
  let layout = null;
  let layoutKey = '';
  let fresh = false;

  function placePicture() {
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(stage.clientWidth * ratio));
    const h = Math.max(1, Math.round(stage.clientHeight * ratio));
    const key = `${w}x${h}`;
    if (key === layoutKey && layout) return;
    layoutKey = key;
    canvas.width = w;
    canvas.height = h;
    const out = module._malloc(24);
    module._halcyone_web_layout(w, h, 8192, out);
    const v = new Int32Array(module.HEAPU8.buffer, out, 6).slice();
    module._free(out);
    layout = {x: v[0], y: v[1], w: v[2], h: v[3], kx: v[4], ky: v[5]};
    sharp.width = kWidth * layout.kx;
    sharp.height = kHeight * layout.ky;
    fresh = true;
  }

  function draw() {
    requestAnimationFrame(draw);
    if (!module || !session || mode !== kGraphicsMode) return;
    placePicture();
    const pixels = module._halcyone_web_frame(session);
    if (pixels) {
      image.data.set(module.HEAPU8.subarray(pixels, pixels + kWidth * kHeight * 4));
      sourceContext.putImageData(image, 0, 0);
      sharpContext.imageSmoothingEnabled = false;
      sharpContext.drawImage(source, 0, 0, sharp.width, sharp.height);
      fresh = true;
      if (logging) {
        const s = page.state();
        presented.push(`${Math.round(performance.now() * 1e6)}\t${s.shownFrame}\t` +
                       `${Math.round(s.shownMs * 1e6)}\t${Math.round(s.seenMs * 1e6)}\n`);
      }
    }
    if (!fresh) return;
    fresh = false;
    screenContext.fillStyle = '#000';
    screenContext.fillRect(0, 0, canvas.width, canvas.height);
    screenContext.imageSmoothingEnabled = true;
    screenContext.drawImage(sharp, layout.x, layout.y, layout.w, layout.h);
  }

  // --- Sound: Web Audio at the replay rate, pulling the music from the program as it plays.
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  let audio = null;
  let level = 0;

  function openAudio(rate) {
    closeAudio();
    try {
      const context = new AudioContextClass({sampleRate: rate});
      const node = context.createScriptProcessor(audioBufferFrames(rate), 0, 2);
      node.onaudioprocess = (event) => {
        const left = event.outputBuffer.getChannelData(0);
        const right = event.outputBuffer.getChannelData(1);
        const frames = left.length;
        const at = module._halcyone_web_audio(session, frames) >> 1;
        const samples = module.HEAP16.subarray(at, at + frames * 2);
        let sum = 0;
        for (let i = 0; i < frames; ++i) {
          left[i] = samples[2 * i] / 32768;
          right[i] = samples[2 * i + 1] / 32768;
          sum += left[i] * left[i] + right[i] * right[i];
        }
        level = Math.max(level * 0.9, Math.sqrt(sum / (2 * frames)));
      };
      node.connect(context.destination);
      audio = {context, node};
      if (!document.hidden) context.resume();
      return true;
    } catch (error) {
      notice(`The sound cannot start at ${rate} Hz (${error.message}): the demo runs without music.`);
      return false;
    }
  }

  function closeAudio() {
    if (!audio) return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close();
    audio = null;
  }

  // A hidden page pauses the demo (the program sleeps until it shows again) and its sound.
  document.addEventListener('visibilitychange', () => {
    if (!audio) return;
    if (document.hidden) audio.context.suspend();
    else audio.context.resume();
  });

  // --- Keys: the program sees them all; F11 and a double click toggle fullscreen.
  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  }
  fullscreenButton.addEventListener('click', () => {
    fullscreenButton.blur();
    toggleFullscreen();
  });
  stage.addEventListener('dblclick', toggleFullscreen);

  // The viewer's controls (halcyone-controls.js), when the page has them.
  const controls = window.halcyoneControls || null;

  function key(event, pressed) {
    if (controls && controls.key(event, pressed)) return;
    if (event.code === 'F11') {
      event.preventDefault();
      if (pressed && !event.repeat) toggleFullscreen();
      return;
    }
    // The browser's own: reload, its tools, and every Ctrl or Meta shortcut.
    if (event.ctrlKey || event.metaKey || event.code === 'F5' || event.code === 'F12') return;
    if (!session) return;
    event.preventDefault();
    // The first key is also the gesture a browser asks for before it plays sound.
    if (audio && audio.context.state === 'suspended' && !document.hidden) audio.context.resume();
    module.ccall('halcyone_web_key', null, ['number', 'string', 'string', 'number'],
                 [session, event.code, event.key, pressed ? 1 : 0]);
  }
  document.addEventListener('keydown', (event) => key(event, true));
  document.addEventListener('keyup', (event) => key(event, false));

  // --- What the program calls.
  const page = {
    // The cursor blinks as an underline, as in the text mode.
    showText(text, row, column) {
      const at = row * (kColumns + 1) + column;
      if (row < 0 || at >= text.length) {
        screenText.textContent = text;
        return;
      }
      cursor.textContent = text[at];
      screenText.replaceChildren(text.slice(0, at), cursor, text.slice(at + 1));
    },
    showMode(newMode) {
      mode = newMode;
      const graphics = mode === kGraphicsMode;
      canvas.hidden = !graphics;
      screenText.hidden = graphics;
      if (graphics) {
        layoutKey = '';
        if (statusLine.className !== 'notice') say('');
      }
    },
    hasAudio() {
      if (AudioContextClass) return true;
      notice('This browser has no Web Audio: the demo runs without music.');
      return false;
    },
    openAudio,
    closeAudio,
    hidden() {
      return document.hidden;
    },
    attach(pointer) {
      session = pointer;
      if (controls) controls.attach(module, pointer);
    },
    // The characters the setup was answered with, for a link to a moment.
    setupKeys() {
      if (!module || !session || !controls) return '';
      return controls.cString(module._halcyone_web_setup_keys(session));
    },
    ended(status) {
      closeAudio();
      // ?record and ?frame-log: what the run wrote, on the page (and the recording to keep).
      const read = (name) => {
        try {
          return module.FS.readFile(name, {encoding: 'utf8'});
        } catch (error) {
          return null;
        }
      };
      if (params.has('frame-log')) {
        const log = read(kFrameLogFile);
        if (log !== null) frameLog.textContent = log;
      }
      if (params.has('record')) {
        const recording = read(kRecordingFile);
        if (recording !== null) {
          recordingText.textContent = recording;
          const link = document.createElement('a');
          link.href = URL.createObjectURL(new Blob([recording], {type: 'text/plain'}));
          link.download = 'halcyone-recording.txt';
          link.textContent = 'Save the recording';
          link.id = 'recording-download';
          statusLine.after(link);
        }
      }
      page.showMode(3);
      say(status === 0 ? 'The demo has ended.' : `The demo has ended (status ${status}).`);
      document.title = 'HALCYONE: ended';
    },
    error(line) {
      fail(line);
    },
    renderDone(log, status) {
      frameLog.textContent = log;
      frameLog.dataset.status = String(status);
      say(`Rendered: ${log.split('\n').length - 2} refreshes, exit status ${status}.`);
      document.title = 'HALCYONE done';
    },
    audioLevel() {
      return level;
    },
    // {machineMs, call, order, row, stalls, seenMs, shownMs} of the running demo, or null:
    // seenMs is the pacing clock (what is seen and heard now), shownMs the shown refresh's time.
    state() {
      if (!module || !session) return null;
      const out = module._malloc(64);
      module._halcyone_web_state(session, out);
      const v = new Float64Array(module.HEAPU8.buffer, out, 8).slice();
      module._free(out);
      return {machineMs: v[0], call: v[1], order: v[2], row: v[3], stalls: v[4], seenMs: v[5],
              shownMs: v[6], shownFrame: v[7]};
    },
    // ?presentation-log: a line a picture drawn, as halcyone.exe --presentation-log writes it.
    presentationLog() {
      return presented.join('');
    },
  };
  window.halcyone = page;

  // halcyone-render's options from the address: ?render&keys=14&esc-after=5; a recording to
  // replay (?render&replay=URL) is fetched into the module's files first.
  function renderArguments() {
    const args = ['render'];
    for (const [name, value] of params) {
      if (name === 'render') continue;
      args.push(`--${name}`);
      if (name === 'replay') args.push(kReplayFile);
      else if (value !== '') args.push(value);
    }
    return args;
  }

  // The real-time run's own options: ?record, ?frame-log, ?start=S.
  function realTimeArguments() {
    const args = [];
    if (params.has('record')) args.push('--record', kRecordingFile);
    if (params.has('frame-log')) args.push('--frame-log', kFrameLogFile);
    if (params.has('start')) args.push('--start', params.get('start'));
    return args;
  }

  // The program's own check comes only after the setup's questions: a program file without all
  // of its appended data (the load image its MZ header declares, then the data pack) is told
  // before them.
  const kPackBytes = 2893182;
  function programFileProblem(bytes) {
    let image = 0;
    if (bytes.length >= 6 && bytes[0] === 0x4D && bytes[1] === 0x5A) {
      const last = bytes[2] | (bytes[3] << 8);
      const pages = bytes[4] | (bytes[5] << 8);
      image = last === 0 ? pages * 512 : (pages - 1) * 512 + last;
    }
    if (bytes.length - image >= kPackBytes) return '';
    return `The program file halcyone.exe is incomplete (${bytes.length} bytes): ` +
           'its demo data is missing or cut short.';
  }

  async function start() {
    if (location.protocol === 'file:') {
      fail('This page must be served, not opened as a file: run make serve and open the address it prints.');
      return;
    }
    if (typeof WebAssembly !== 'object') {
      fail('This browser cannot run WebAssembly, which the demo needs.');
      return;
    }
    if (typeof create_halcyone !== 'function') {
      fail('The program halcyone.js did not load.');
      return;
    }
    // Both files come first, so that either one missing is told as such.
    const load = async (name, what) => {
      try {
        const response = await fetch(name);
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        return new Uint8Array(await response.arrayBuffer());
      } catch (error) {
        fail(`${what} ${name} did not load (${error.message}).`);
        return null;
      }
    };
    const replay = rendering && params.has('replay');
    const [program, wasmBinary, recording] = await Promise.all([
      load('halcyone.exe', 'The program file'), load('halcyone.wasm', 'The program'),
      replay ? load(params.get('replay'), 'The recording') : Promise.resolve(null),
    ]);
    if (!program || !wasmBinary || (replay && !recording)) return;
    const problem = programFileProblem(program);
    if (problem) {
      fail(problem);
      return;
    }
    try {
      module = await create_halcyone({
        halcyonePage: page,
        wasmBinary,
        preRun: [(m) => {
          m.FS.writeFile('/halcyone.exe', program);
          if (recording) m.FS.writeFile(kReplayFile, recording);
        }],
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onAbort: (what) => fail(`The demo stopped: ${what}`),
      });
    } catch (error) {
      if (!failed) fail(`The WebAssembly program did not load (${error && error.message ? error.message : error}).`);
      return;
    }
    say(rendering ? 'Rendering in virtual time...' : 'Type your choices; the first key also starts the sound.');
    requestAnimationFrame(draw);
    // A link to a moment (?keys=..#t=..) waits for the gesture its sound needs.
    const linked = !rendering && controls ? await controls.options(params) : [];
    if (linked.length > 0) say('');
    module.callMain(rendering ? renderArguments() : realTimeArguments().concat(linked));
  }

  start();
})();
