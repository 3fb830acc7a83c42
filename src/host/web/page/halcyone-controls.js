// The viewer's controls on the page: a bar at the bottom (play/pause, the time, the fifteen effects
// as marks to click, a track to click or drag, "copy a link to this moment"), the window's keys
// where the browser leaves them to the page, and a link to a moment: index.html?keys=14#t=135
// answers the setup with the keys and starts at 2:15, once a click or a key has given the browser
// the gesture it wants before sound. None of this is an input of the program.
'use strict';

(() => {
  const kEffects = 15;
  const kHideAfterMs = 2000;
  // The track's length before the run has passed the last effect: about the demo's own.
  const kTrackMs = 380000;
  const kControl = {pause: 0, step: 1, to: 2, effects: 3, by: 4, effect: 5};

  let module = null;
  let session = 0;

  function control(what, value = 0) {
    if (module && session) module._halcyone_web_control(session, what, value);
  }

  // {starts[1..15] (ms, -1 unknown), shown, paused, names}
  function effects() {
    if (!module || !session) return null;
    const out = module._malloc(18 * 8);
    module._halcyone_web_effects(session, out);
    const v = new Float64Array(module.HEAPU8.buffer, out, 18).slice();
    module._free(out);
    return {starts: Array.from(v.subarray(0, 16)), shown: v[16], paused: v[17] === 1};
  }

  // A C string of the module's memory. (ccall would hand back a promise while the program sleeps.)
  function cString(at) {
    const bytes = module.HEAPU8;
    let end = at;
    while (bytes[end] !== 0) ++end;
    return new TextDecoder().decode(bytes.subarray(at, end));
  }

  function name(call) {
    if (!module || !session) return '';
    return cString(module._halcyone_web_effect_name(session, call));
  }

  const clock = (ms) => {
    const s = Math.max(0, Math.floor(ms / 1000));
    return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
  };

  // --- The bar.
  const bar = document.createElement('div');
  bar.id = 'controls';
  bar.hidden = true;
  bar.innerHTML =
      '<button type="button" id="play" title="Pause or play on (Pause, F9)">Pause</button>' +
      '<span id="time">0:00</span>' +
      '<div id="track" title="Click or drag to go there"><div id="played"></div></div>' +
      '<button type="button" id="link" title="Copy a link to this moment">Copy a link to this moment</button>';
  const playButton = bar.querySelector('#play');
  const timeText = bar.querySelector('#time');
  const track = bar.querySelector('#track');
  const played = bar.querySelector('#played');
  const linkButton = bar.querySelector('#link');
  const marks = [];
  for (let call = 1; call <= kEffects; ++call) {
    const mark = document.createElement('button');
    mark.type = 'button';
    mark.className = 'mark';
    mark.dataset.call = String(call);
    mark.title = `Effect ${call}`;
    mark.addEventListener('click', (event) => {
      event.stopPropagation();
      control(kControl.effect, call);
      mark.blur();
    });
    track.appendChild(mark);
    marks.push(mark);
  }

  let trackMs = kTrackMs;
  let seenMs = 0;

  function layoutMarks(state) {
    const known = state.starts.filter((t, call) => call > 0 && t >= 0);
    trackMs = Math.max(kTrackMs, seenMs, ...known.map((t) => t + 1000));
    // An effect not reached yet stands evenly between the last one known and the end.
    let last = 0;
    let lastCall = 0;
    for (let call = 1; call <= kEffects; ++call) {
      if (state.starts[call] >= 0) {
        last = state.starts[call];
        lastCall = call;
      }
    }
    for (let call = 1; call <= kEffects; ++call) {
      const t = state.starts[call] >= 0
          ? state.starts[call]
          : last + (trackMs - last) * (call - lastCall) / (kEffects - lastCall + 1);
      const mark = marks[call - 1];
      mark.style.left = `${(100 * t / trackMs).toFixed(3)}%`;
      mark.classList.toggle('known', state.starts[call] >= 0);
      mark.classList.toggle('current', call === state.shown);
      const called = name(call);
      mark.title = called ? `${call}/15 ${called}` : `Effect ${call}`;
    }
  }

  function update() {
    requestAnimationFrame(update);
    const state = effects();
    if (!state || !window.halcyone) return;
    const s = window.halcyone.state();
    if (!s) return;
    seenMs = s.seenMs;
    timeText.textContent = clock(seenMs);
    played.style.width = `${Math.min(100, 100 * seenMs / trackMs).toFixed(3)}%`;
    playButton.textContent = state.paused ? 'Play' : 'Pause';
    layoutMarks(state);
  }

  // Click or drag on the track: the machine time under the pointer, sought when it is let go.
  let dragging = false;
  const timeAt = (event) => {
    const box = track.getBoundingClientRect();
    return Math.max(0, Math.min(1, (event.clientX - box.left) / box.width)) * trackMs;
  };
  track.addEventListener('pointerdown', (event) => {
    if (event.target.classList.contains('mark')) return;
    dragging = true;
    track.setPointerCapture(event.pointerId);
    played.style.width = `${(100 * timeAt(event) / trackMs).toFixed(3)}%`;
  });
  track.addEventListener('pointermove', (event) => {
    if (dragging) played.style.width = `${(100 * timeAt(event) / trackMs).toFixed(3)}%`;
  });
  track.addEventListener('pointerup', (event) => {
    if (!dragging) return;
    dragging = false;
    control(kControl.to, timeAt(event));
  });
  playButton.addEventListener('click', () => {
    control(kControl.pause);
    playButton.blur();
  });

  // The address of this moment: the setup's answers and the time.
  function momentLink() {
    const url = new URL(location.href);
    const keys = window.halcyone && window.halcyone.setupKeys ? window.halcyone.setupKeys() : '';
    if (keys) url.searchParams.set('keys', keys);
    url.hash = `t=${Math.floor(seenMs / 1000)}`;
    return url.toString();
  }
  linkButton.addEventListener('click', async () => {
    const link = momentLink();
    linkButton.dataset.link = link;
    try {
      await navigator.clipboard.writeText(link);
      linkButton.textContent = 'Link copied';
    } catch (error) {
      linkButton.textContent = link;
    }
    setTimeout(() => { linkButton.textContent = 'Copy a link to this moment'; }, 3000);
    linkButton.blur();
  });

  // Shown while the pointer moves and for 2 s after; in fullscreen it stays off the picture
  // unless the pointer moves.
  let hideTimer = 0;
  function showBar() {
    if (!session) return;
    bar.hidden = false;
    clearTimeout(hideTimer);
    hideTimer = setTimeout(() => {
      if (!dragging && !bar.matches(':hover')) bar.hidden = true;
    }, kHideAfterMs);
  }
  document.addEventListener('pointermove', showBar);
  bar.addEventListener('pointerleave', showBar);

  // --- Keys: the window's, where the browser leaves them to the page. Esc, Space, L and the
  // setup's keys stay the program's.
  const keyControls = {
    Pause: () => control(kControl.pause),
    F9: () => control(kControl.pause),
    F10: () => control(kControl.step),
    F5: () => control(kControl.effects, -1),
    F6: () => control(kControl.effects, 1),
    F7: () => control(kControl.by, -1),
    F8: () => control(kControl.by, 1),
  };

  // The gesture before the first sound: a link to a moment waits for it.
  let gate = null;
  function waitForGesture() {
    const overlay = document.createElement('button');
    overlay.type = 'button';
    overlay.id = 'gate';
    overlay.textContent = 'Click or press a key to play';
    document.body.appendChild(overlay);
    return new Promise((resolve) => {
      gate = () => {
        gate = null;
        overlay.remove();
        resolve();
      };
      overlay.addEventListener('click', () => gate && gate());
    });
  }

  // The start a link asks for: #t=135 (seconds).
  function linkStart() {
    const match = /(?:^#|&)t=(\d+(?:\.\d+)?)/.exec(location.hash);
    return match ? match[1] : null;
  }

  window.halcyoneControls = {
    // halcyone-page.js: the module and session as they come and go.
    attach(m, pointer) {
      module = m;
      session = pointer;
      if (!session) bar.hidden = true;
    },
    // The options a link adds to the real-time run, once its gesture has come.
    async options(params) {
      const args = [];
      if (params.has('keys')) args.push('--keys', params.get('keys'));
      const start = linkStart();
      if (start !== null) args.push('--start', start);
      if (args.length > 0) await waitForGesture();
      return args;
    },
    cString: (at) => (module ? cString(at) : ''),
    // A key of the page: true when it was a control (or the gesture), which the program never sees.
    key(event, pressed) {
      if (gate) {
        if (pressed) gate();
        event.preventDefault();
        return true;
      }
      if (event.code === 'F1') {
        event.preventDefault();
        if (pressed) showBar();
        return true;
      }
      const act = keyControls[event.code];
      if (!act || !session || event.ctrlKey || event.metaKey || event.altKey) return false;
      event.preventDefault();
      if (pressed && (!event.repeat || event.code === 'F10')) act();
      return true;
    },
  };

  document.body.appendChild(bar);
  requestAnimationFrame(update);
})();
