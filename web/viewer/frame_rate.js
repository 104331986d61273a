// Frames per second over the frames of the last two seconds drawn one after
// another. The viewer draws on demand, so a pause of a second or more is no
// slow frame: it starts the count again, and the rate is unknown (null)
// until two frames follow each other within a second.
export class FrameRate {
  #times = [];
  add(now) {
    const last = this.#times.at(-1);
    if (last !== undefined && now - last >= 1000) this.#times = [];
    this.#times.push(now);
    while (now - this.#times[0] > 2000) this.#times.shift();
  }
  get fps() {
    const t = this.#times;
    return t.length < 2 ? null : (1000 * (t.length - 1)) / (t.at(-1) - t[0]);
  }
}
