// Page scripts of the opener, dialog and notification plug-ins: they route
// the page's own link, alert/confirm and Notification use to the plug-ins'
// commands, which the capability check may refuse like any other.

#include "framework/dialog_plugin.hpp"
#include "framework/ipc_script.hpp"
#include "framework/service_plugins.hpp"

namespace framework {

namespace {

// Replaces each "@GLOBAL@" in a script with kPageGlobal, the name of the window property each
// script reads to find the invoke object.
std::string with_global(std::string_view script) {
    std::string out(script);
    const std::string_view marker = "@GLOBAL@";
    for (auto at = out.find(marker); at != std::string::npos; at = out.find(marker, at)) {
        out.replace(at, marker.size(), kPageGlobal);
    }
    return out;
}

// Takes over only left clicks that would open a new tab or window: target _blank, or Ctrl, Shift
// or Meta held. The link must be http, https, mailto or tel. The listener runs in the capture
// phase, prevents the default and sends the URL to the opener plug-in. A refused or failed command
// is ignored.
constexpr std::string_view kOpenerScript = R"JS((function () {
  "use strict";
  const schemes = ["http:", "https:", "mailto:", "tel:"];
  document.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0) return;
    const anchor = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!anchor) return;
    const newTab = anchor.target === "_blank" || event.ctrlKey || event.shiftKey || event.metaKey;
    if (!newTab) return;
    let url;
    try { url = new URL(anchor.href, window.location.href); } catch (_) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    const ipc = window["@GLOBAL@"];
    if (ipc) ipc.invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  }, true);
})();
)JS";

// alert and confirm no longer block. confirm returns false at once whatever the user later picks,
// and the message is sent as a string, empty for undefined.
constexpr std::string_view kDialogScript = R"JS((function () {
  "use strict";
  function send(command, message) {
    const ipc = window["@GLOBAL@"];
    if (ipc) ipc.invoke(command, { message: String(message === undefined ? "" : message) }).catch(function () {});
  }
  window.alert = function (message) { send("plugin:dialog|message", message); };
  window.confirm = function (message) { send("plugin:dialog|confirm", message); return false; };
})();
)JS";

// Replaces the page's Notification class. Constructing one sends the title and body at once, and
// permission always reads "default". requestPermission resolves to "denied" when the command fails
// or the ipc object is missing.
constexpr std::string_view kNotificationScript = R"JS((function () {
  "use strict";
  function invoke(command, args) {
    const ipc = window["@GLOBAL@"];
    return ipc ? ipc.invoke(command, args) : Promise.reject("unavailable");
  }
  class Notification {
    constructor(title, options) {
      this.title = String(title);
      this.body = options && options.body !== undefined ? String(options.body) : "";
      invoke("plugin:notification|notify", { options: { title: this.title, body: this.body } }).catch(function () {});
    }
    static get permission() { return "default"; }
    static requestPermission() {
      return invoke("plugin:notification|request_permission", {}).catch(function () { return "denied"; });
    }
  }
  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });
})();
)JS";

}  // namespace

std::optional<std::string> OpenerPlugin::page_script() const { return with_global(kOpenerScript); }

std::optional<std::string> DialogPlugin::page_script() const { return with_global(kDialogScript); }

std::optional<std::string> NotificationPlugin::page_script() const { return with_global(kNotificationScript); }

}  // namespace framework
