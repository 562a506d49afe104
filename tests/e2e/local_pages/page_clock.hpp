#pragma once

// An initialisation script that takes the page's timers and clock out of
// real time: setTimeout and setInterval only record their callbacks and
// delays, and performance.now reads a clock that moves only when told. The
// test fires the callbacks itself, so a 15-second timer is checked without
// waiting 15 seconds.

#include <string_view>

namespace local_pages_e2e {

// Installs `window.__testClock` with list() ([{id, kind, delay}]),
// fire(id) (runs the callback; false when no such timer) and setNow(ms).
inline constexpr std::string_view kPageClockScript = R"JS((() => {
  "use strict";
  const timers = new Map();
  let nextId = 1;
  // Not zero, so that a page that reads the absolute value shows it.
  let now = 5000;
  const recorder = (kind) => (callback, delay, ...args) => {
    const id = nextId++;
    timers.set(id, { kind, callback, delay: Number(delay), args });
    return id;
  };
  const clear = (id) => { timers.delete(id); };
  window.setTimeout = recorder("timeout");
  window.setInterval = recorder("interval");
  window.clearTimeout = clear;
  window.clearInterval = clear;
  Object.defineProperty(performance, "now", { value: () => now, configurable: true });
  Object.defineProperty(window, "__testClock", {
    value: Object.freeze({
      list: () => Array.from(timers, ([id, t]) => ({ id, kind: t.kind, delay: t.delay })),
      fire(id) {
        const timer = timers.get(id);
        if (!timer) return false;
        if (timer.kind === "timeout") timers.delete(id);
        timer.callback(...timer.args);
        return true;
      },
      setNow(ms) { now = ms; },
      now: () => now,
    }),
  });
})();
)JS";

}  // namespace local_pages_e2e
