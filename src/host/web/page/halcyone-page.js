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

  // --- Picture: the VGA's 320 x 200 in the 4:3 rectangle of the page, with black bars around it,
  // sharp. A refresh is drawn once, when it is due. With a GPU, one texture and one pass of
  // WebGL (sharp bilinear: as if blown up by whole numbers without smoothing, then smoothly to
  // the rectangle). Without one, scaling in software costs more than the whole demo: the canvas
  // keeps the 320 x 200 and the compositor blows it up without smoothing.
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
    const out = module._malloc(24);
    module._halcyone_web_layout(w, h, 8192, out);
    const v = new Int32Array(module.HEAPU8.buffer, out, 6).slice();
    module._free(out);
    layout = {x: v[0], y: v[1], w: v[2], h: v[3], kx: v[4], ky: v[5], canvasW: w, canvasH: h, ratio};
    display.resize(layout);
    fresh = true;
  }

  // Sampling between the texels of the picture blown up k times: inside a blown-up pixel the
  // colour is flat, across its border it blends over one pixel of the k-times picture.
  const kVertexShader = `
    attribute vec2 corner;
    varying vec2 at;
    void main() {
      at = vec2(corner.x, 1.0 - corner.y) * vec2(${kWidth}.0, ${kHeight}.0);
      gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
    }`;
  const kFragmentShader = `
    precision highp float;
    uniform sampler2D picture;
    uniform vec2 prescale;
    varying vec2 at;
    void main() {
      vec2 texel = floor(at);
      vec2 off = fract(at) - 0.5;
      vec2 edge = 0.5 - 0.5 / prescale;
      vec2 t = texel + 0.5 + (off - clamp(off, -edge, edge)) * prescale;
      gl_FragColor = texture2D(picture, t / vec2(${kWidth}.0, ${kHeight}.0));
    }`;

  // WebGL drawn by the CPU (SwiftShader, llvmpipe) costs many times what the compositor does.
  const kGlAttributes = {alpha: false, antialias: false, depth: false, stencil: false,
                         failIfMajorPerformanceCaveat: true};
  function hasGpu() {
    const gl = document.createElement('canvas').getContext('webgl', kGlAttributes);
    if (!gl) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    gl.getExtension('WEBGL_lose_context')?.loseContext();
    return !/swiftshader|llvmpipe|softpipe|software/i.test(renderer);
  }

  function glScreen() {
    const gl = canvas.getContext('webgl', kGlAttributes);
    if (!gl) return null;
    const compile = (type, text) => {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      return shader;
    };
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, kVertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, kFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
    gl.useProgram(program);
    gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
    const corner = gl.getAttribLocation(program, 'corner');
    gl.enableVertexAttribArray(corner);
    gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
    gl.bindTexture(gl.TEXTURE_2D, gl.createTexture());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, kWidth, kHeight, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
    const prescale = gl.getUniformLocation(program, 'prescale');
    gl.clearColor(0, 0, 0, 1);
    return {
      resize(r) {
        canvas.width = r.canvasW;
        canvas.height = r.canvasH;
        gl.uniform2f(prescale, r.kx, r.ky);
      },
      upload(rgba) {
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kWidth, kHeight, gl.RGBA, gl.UNSIGNED_BYTE, rgba);
      },
      show(r) {
        gl.viewport(0, 0, canvas.width, canvas.height);
        gl.clear(gl.COLOR_BUFFER_BIT);
        // GL counts rows from the bottom.
        gl.viewport(r.x, canvas.height - r.y - r.h, r.w, r.h);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      },
    };
  }

  function compositedScreen() {
    canvas.width = kWidth;
    canvas.height = kHeight;
    canvas.classList.add('composited');
    const context = canvas.getContext('2d', {alpha: false});
    const image = context.createImageData(kWidth, kHeight);
    return {
      resize(r) {
        Object.assign(canvas.style, {left: `${r.x / r.ratio}px`, top: `${r.y / r.ratio}px`,
                                     width: `${r.w / r.ratio}px`, height: `${r.h / r.ratio}px`});
      },
      upload(rgba) {
        image.data.set(rgba);
        context.putImageData(image, 0, 0);
      },
      show() {},
    };
  }

  const display = ((params.has('webgl') || hasGpu()) && glScreen()) || compositedScreen();

  function draw() {
    requestAnimationFrame(draw);
    if (!module || !session || mode !== kGraphicsMode) return;
    placePicture();
    const pixels = module._halcyone_web_frame(session);
    if (pixels) {
      display.upload(module.HEAPU8.subarray(pixels, pixels + kWidth * kHeight * 4));
      fresh = true;
      if (logging) {
        const s = page.state();
        presented.push(`${Math.round(performance.now() * 1e6)}\t${s.shownFrame}\t` +
                       `${Math.round(s.shownMs * 1e6)}\t${Math.round(s.seenMs * 1e6)}\n`);
      }
    }
    if (!fresh) return;
    fresh = false;
    display.show(layout);
  }

  // --- Sound: Web Audio at the replay rate. What the program queued goes to the audio thread
  // (an AudioWorklet) whenever the program gives the page its turn; the worklet says which frame
  // it plays when, and that is the program's clock while music plays.
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  let audio = null;
  let level = 0;

  // The context time `time` as performance.now(): when what is played then is heard.
  function heardAt(context, time) {
    const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : {};
    if (!stamp.performanceTime) return performance.now() + (time - context.currentTime) * 1000;
    return stamp.performanceTime + (time - stamp.contextTime) * 1000;
  }

  function heard(sound, frame, time, soundLevel) {
    if (audio !== sound || !session) return;
    level = soundLevel;
    module._halcyone_web_sound_heard(session, heardAt(sound.context, time), frame);
  }

  // Without an AudioWorklet: the same queue, played on the page's thread.
  function scriptProcessor(sound) {
    const queue = new HalcyoneSoundQueue();
    const node = sound.context.createScriptProcessor(audioBufferFrames(sound.context.sampleRate), 0, 2);
    node.onaudioprocess = (event) => {
      const frame = queue.next;
      queue.fill(event.outputBuffer.getChannelData(0), event.outputBuffer.getChannelData(1));
      heard(sound, frame, event.playbackTime, queue.level);
    };
    sound.post = (first, samples) => queue.push(first, samples);
    return node;
  }

  function worklet(sound) {
    const node = new AudioWorkletNode(sound.context, 'halcyone-sound',
                                      {numberOfInputs: 0, outputChannelCount: [2]});
    node.port.onmessage = (event) => heard(sound, event.data.frame, event.data.time, event.data.level);
    sound.post = (first, samples) => node.port.postMessage({first, samples}, [samples.buffer]);
    return node;
  }

  function openAudio(rate) {
    closeAudio();
    try {
      const context = new AudioContextClass({sampleRate: rate});
      // Until the worklet has loaded, the chunks wait here.
      const waiting = [];
      const sound = {context, node: null, post: (first, samples) => waiting.push([first, samples])};
      const connect = (node) => {
        if (audio !== sound) return;
        sound.node = node;
        node.connect(context.destination);
        for (const [first, samples] of waiting.splice(0)) sound.post(first, samples);
      };
      if (context.audioWorklet) {
        context.audioWorklet.addModule('halcyone-audio.js').then(() => connect(worklet(sound)), (error) => {
          if (audio !== sound) return;
          notice(`The sound's worklet did not load (${error.message}): the sound plays on the page's thread.`);
          connect(scriptProcessor(sound));
        });
      } else {
        connect(scriptProcessor(sound));
      }
      audio = sound;
      if (!document.hidden) context.resume();
      return true;
    } catch (error) {
      notice(`The sound cannot start at ${rate} Hz (${error.message}): the demo runs without music.`);
      return false;
    }
  }

  // What the program queued since its last turn.
  function feedAudio() {
    if (!audio || !session) return;
    const samples = module._halcyone_web_take_sound(session);
    if (samples <= 0) return;
    const at = module._halcyone_web_sound_data(session) >> 1;
    audio.post(module._halcyone_web_sound_first(session), module.HEAP16.slice(at, at + samples));
  }

  function closeAudio() {
    if (!audio) return;
    if (audio.node) audio.node.disconnect();
    audio.context.close();
    audio = null;
  }

  // A hidden page pauses the demo (the program sleeps until it shows again) and its sound.
  document.addEventListener('visibilitychange', () => {
    if (!audio) return;
    if (document.hidden) audio.context.suspend();
    else if (!audio.paused) audio.context.resume();
  });

  // The viewer's pause holds the sound device as well: what the worklet holds (the program runs
  // ahead of what is heard) plays when the demo plays on.
  function followPause() {
    if (!audio || !session) return;
    const paused = module._halcyone_web_paused(session) === 1;
    if (paused === Boolean(audio.paused)) return;
    audio.paused = paused;
    if (paused) audio.context.suspend();
    else if (!document.hidden) audio.context.resume();
  }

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
    if (audio && audio.context.state === 'suspended' && !document.hidden && !audio.paused) {
      audio.context.resume();
    }
    module.ccall('halcyone_web_key', null, ['number', 'string', 'string', 'number'],
                 [session, event.code, event.key, pressed ? 1 : 0]);
  }
  document.addEventListener('keydown', (event) => key(event, true));
  document.addEventListener('keyup', (event) => key(event, false));

  const waking = [];
  const turns = new MessageChannel();
  turns.port1.onmessage = () => waking.shift()();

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
    // The program gives the page its turn.
    turn() {
      followPause();
      feedAudio();
    },
    // Calls `wake` once the browser has done what waits now.
    soon(wake) {
      waking.push(wake);
      turns.port2.postMessage(0);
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
              shownMs: v[6], shownFrame: v[7], sound: audio ? audio.context.state : 'none'};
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
    if (typeof DecompressionStream !== 'function') {
      fail('This browser cannot unpack the demo (it has no DecompressionStream).');
      return;
    }
    // The program file and the WebAssembly come gzipped, for a server that does not compress;
    // one that does (and says so) has unpacked them already. Both come first, so that either
    // one missing is told as such.
    const unpack = async (bytes) => {
      if (bytes[0] !== 0x1F || bytes[1] !== 0x8B) return bytes;
      const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
      return new Uint8Array(await new Response(stream).arrayBuffer());
    };
    const load = async (name, what, packed = false) => {
      try {
        const response = await fetch(name);
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        const bytes = new Uint8Array(await response.arrayBuffer());
        return packed ? await unpack(bytes) : bytes;
      } catch (error) {
        fail(`${what} ${name} did not load (${error.message}).`);
        return null;
      }
    };
    const replay = rendering && params.has('replay');
    const [program, wasmBinary, recording] = await Promise.all([
      load('halcyone.exe.gz', 'The program file', true), load('halcyone.wasm.gz', 'The program', true),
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
