// Shared by the browser tests.

// Counts the browser's animation frames and the main thread's time inside
// animation-frame callbacks (the game's frame runs in one), so a run reports the
// page's own milliseconds per frame next to the frame rate.
export const FRAME_PROBE = () => {
  globalThis.__webtestRaf = 0;
  globalThis.__webtestBusyMs = 0;
  const raf = globalThis.requestAnimationFrame.bind(globalThis);
  globalThis.requestAnimationFrame = (cb) => raf((t) => {
    const t0 = performance.now();
    try {
      cb(t);
    } finally {
      globalThis.__webtestBusyMs += performance.now() - t0;
    }
  });
  const tick = () => {
    globalThis.__webtestRaf++;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
};
