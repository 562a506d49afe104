"use strict";

(() => {
  const REFRESH_MS = 1000;

  const elapsed = document.getElementById("elapsed");
  if (!elapsed) {
    throw new Error("missing element #elapsed");
  }

  // Answers are ignored and failures swallowed; without the page-side
  // command interface nothing is sent.
  function send(command) {
    const ipc = window.__IPC__;
    if (!ipc || typeof ipc.invoke !== "function") {
      return;
    }
    try {
      Promise.resolve(ipc.invoke(command)).catch(() => {});
    } catch (_) {
      // ignored
    }
  }

  const two = (n) => String(n).padStart(2, "0");

  let shownAt = 0;
  let refresh = null;

  function render() {
    const seconds = Math.floor((performance.now() - shownAt) / 1000);
    const hours = Math.floor(seconds / 3600);
    const minutes = Math.floor((seconds % 3600) / 60);
    elapsed.textContent = two(hours) + ":" + two(minutes) + ":" + two(seconds % 60);
  }

  // The count restarts each time the panel is shown and only runs while it is.
  function onVisibilityChange() {
    if (document.visibilityState === "visible") {
      shownAt = performance.now();
      render();
      if (refresh === null) {
        refresh = setInterval(render, REFRESH_MS);
      }
    } else if (refresh !== null) {
      clearInterval(refresh);
      refresh = null;
    }
  }

  document.addEventListener("visibilitychange", onVisibilityChange);
  onVisibilityChange();

  document.getElementById("stop")?.addEventListener("click", () => send("capture_panel_stop"));
  document.getElementById("close")?.addEventListener("click", () => send("hide_capture_panel"));
  document.getElementById("drag")?.addEventListener("mousedown", (event) => {
    if (event.target instanceof Element && event.target.closest("button")) {
      return;
    }
    send("plugin:window|start_dragging");
  });
})();
