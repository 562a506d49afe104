#pragma once

// The script the bridge test pages run: it describes what the bridge script
// left in the page and puts the description in the document title as
// "report:" + JSON, once the page has loaded.

namespace e2e_commands {

inline constexpr const char* kBridgeReportScript = R"JS(
(function () {
  function outcome(action) {
    try { action(); return "no error"; } catch (error) { return error.name; }
  }
  // Functions made inside a strict function are strict code themselves.
  const strict = (function () {
    "use strict";
    return {
      assign: function () { window.__KV_DESKTOP__ = 1; },
      changeVersion: function (info) { info.appVersion = "0.0.0"; },
      push: function (info) { info.capabilities.push("more"); },
    };
  })();
  function describe(win) {
    const r = {};
    r.has = Object.prototype.hasOwnProperty.call(win, "__KV_DESKTOP__");
    r.surface = win.document.documentElement.getAttribute("data-surface");
    return r;
  }
  window.addEventListener("load", function () {
    const r = describe(window);
    r.readyStateAtRemoval = window.__removedAt || null;
    if (r.has) {
      const d = Object.getOwnPropertyDescriptor(window, "__KV_DESKTOP__");
      r.writable = d.writable;
      r.enumerable = d.enumerable;
      r.configurable = d.configurable;
      const info = window.__KV_DESKTOP__;
      r.keys = Object.keys(info);
      r.bridgeVersion = info.bridgeVersion;
      r.appVersion = info.appVersion;
      r.capabilities = Array.from(info.capabilities);
      r.frozen = Object.isFrozen(info) && Object.isFrozen(info.capabilities);
      r.listed = Object.keys(window).indexOf("__KV_DESKTOP__") >= 0;
      r.assignStrict = outcome(strict.assign);
      window.__KV_DESKTOP__ = 2;
      r.sameAfterAssign = window.__KV_DESKTOP__ === info;
      r.deleted = delete window.__KV_DESKTOP__;
      r.sameAfterDelete = window.__KV_DESKTOP__ === info;
      r.changeVersionStrict = outcome(function () { strict.changeVersion(info); });
      r.pushStrict = outcome(function () { strict.push(info); });
      r.appVersionAfter = info.appVersion;
      r.capabilityCountAfter = info.capabilities.length;
    }
    const frame = document.getElementById("inner");
    if (frame) r.frame = describe(frame.contentWindow);
    document.title = "report:" + JSON.stringify(r);
  });
})();
)JS";

// Runs in the head, before the document is complete: the bridge script must
// set the attribute again at the next ready-state change.
inline constexpr const char* kRemoveSurfaceScript = R"JS(
document.documentElement.removeAttribute("data-surface");
window.__removedAt = document.readyState;
)JS";

}  // namespace e2e_commands
