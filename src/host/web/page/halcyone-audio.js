// The page's sound off its main thread: an AudioWorklet plays the chunks of music the page posts
// to it, in order, and says which frame it plays when, for the program's clock. Loaded as a
// script too: where there is no AudioWorklet (a page not served from a secure origin), the same
// queue is played by a ScriptProcessorNode.
'use strict';

class HalcyoneSoundQueue {
  constructor() {
    this.chunks = [];  // {first, samples}
    this.at = 0;       // samples of chunks[0] played
    this.next = 0;     // the number of the frame that plays next
    this.level = 0;
  }

  // Interleaved stereo, 16 bits, from frame `first` of the program's sound on. A number lower
  // than the last says that the sound started again: what is queued is dropped.
  push(first, samples) {
    const last = this.chunks.length ? this.chunks[this.chunks.length - 1] : null;
    if (first < (last ? last.first + (last.samples.length >> 1) : this.next)) {
      this.chunks = [];
      this.at = 0;
    }
    if (!this.chunks.length) this.next = first;
    if (samples.length > 0) this.chunks.push({first, samples});
  }

  // Fills the two channels with what is queued, silence past it.
  fill(left, right) {
    let sum = 0;
    let i = 0;
    while (i < left.length && this.chunks.length > 0) {
      const chunk = this.chunks[0].samples;
      const n = Math.min(left.length - i, (chunk.length - this.at) >> 1);
      for (let k = 0; k < n; ++k, ++i, this.at += 2) {
        const l = chunk[this.at] / 32768;
        const r = chunk[this.at + 1] / 32768;
        left[i] = l;
        right[i] = r;
        sum += l * l + r * r;
      }
      this.next += n;
      if (this.at >= chunk.length) {
        this.chunks.shift();
        this.at = 0;
      }
    }
    left.fill(0, i);
    right.fill(0, i);
    this.level = Math.max(this.level * 0.99, Math.sqrt(sum / (2 * left.length)));
  }
}

if (typeof registerProcessor === 'function') {
  // A word to the page about every 20 ms: the frame that starts to play at a context time.
  const kQuantaPerReport = 8;
  registerProcessor('halcyone-sound', class extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new HalcyoneSoundQueue();
      this.quanta = 0;
      this.port.onmessage = (event) => this.queue.push(event.data.first, event.data.samples);
    }

    process(inputs, outputs) {
      const [left, right] = outputs[0];
      const frame = this.queue.next;
      this.queue.fill(left, right || left);
      if (++this.quanta % kQuantaPerReport === 0) {
        this.port.postMessage({frame, time: currentTime, level: this.queue.level});
      }
      return true;
    }
  });
}
