#pragma once

// The page both benchmark programs load: it reports when it has loaded,
// then times 1000 sequential command round trips (after 20 to warm up)
// through the framework's invoke global when there is one, else through a
// plain message handler answered by script evaluation.

#include <string>

#include "../bench_clock.hpp"

namespace bench {

inline constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>bench</title><script src="/bench.js"></script></head>
<body><h1>bench</h1></body></html>)";

inline constexpr const char* kScript = R"JS(
(function () {
  "use strict";
  const bare = !window.__IPC__;
  let pending = null;
  window.__benchAnswer = function (value) {
    const settle = pending;
    pending = null;
    settle(value);
  };
  function call(n) {
    if (!bare) return __IPC__.invoke("ping", { n: n });
    return new Promise(function (resolve) {
      pending = resolve;
      window.webkit.messageHandlers.bench.postMessage("ping:" + n);
    });
  }
  function send(kind, data) {
    if (bare) window.webkit.messageHandlers.bench.postMessage(kind + ":" + JSON.stringify(data));
    else __IPC__.invoke(kind, data);
  }
  window.addEventListener("load", async function () {
    send("loaded", {});
    for (let i = 0; i < 20; ++i) await call(i);
    // The page clock is coarse (about 1 ms), so the calls are timed as a run.
    const start = performance.now();
    for (let i = 0; i < 1000; ++i) await call(i);
    send("results", { calls: 1000, total_ms: performance.now() - start });
  });
})();
)JS";

inline constexpr const char* kPolicy = "default-src 'self'";

}  // namespace bench
