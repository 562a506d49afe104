"use strict";

(() => {
  const APP_ORIGIN = "@KV_APP_ORIGIN@";
  const RETRY_MS = 15000;

  const CONNECTING = {
    title: "Connecting to Kestrelvane",
    message: "Checking your connection.",
  };
  const OFFLINE = {
    title: "You are offline",
    message: "Kestrelvane could not be reached. We will keep trying.",
  };

  function element(id, kind) {
    const found = document.getElementById(id);
    if (!found || (kind && !(found instanceof kind))) {
      throw new Error("missing element #" + id);
    }
    return found;
  }

  const title = element("title");
  const message = element("message");
  const retry = element("retry", HTMLButtonElement);
  const reader = element("reader", HTMLButtonElement);

  function show(texts) {
    title.textContent = texts.title;
    message.textContent = texts.message;
  }

  // The page-side command interface the framework installs in every page.
  function invoke(command) {
    const ipc = window.__IPC__;
    if (!ipc || typeof ipc.invoke !== "function") {
      throw new Error("shell bridge unavailable");
    }
    return ipc.invoke(command);
  }

  // On success the shell moves the window to the hosted application itself.
  async function attempt() {
    retry.disabled = true;
    show(CONNECTING);
    try {
      const reached = await invoke("retry_connect");
      if (!reached) {
        show(OFFLINE);
      }
    } catch (_) {
      show(OFFLINE);
    } finally {
      retry.disabled = false;
    }
  }

  retry.addEventListener("click", attempt);
  reader.addEventListener("click", () => {
    window.location.href = APP_ORIGIN + "/offline";
  });

  show(OFFLINE);
  setInterval(attempt, RETRY_MS);
})();
