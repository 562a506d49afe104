/*
 * Injects a script that wraps the console methods and listens for page errors, then writes each
 * message it posts to the log under the window's label. The script sends a JSON object with level
 * and text; forward_console_message reads it back, drops anything malformed and maps the level
 * name to a log level.
 */
#include "framework/gtk/page_console.hpp"

#include <fmt/format.h>

#include "support/json_read.hpp"
#include "support/log.hpp"

namespace framework::gtk {

namespace {

constexpr std::string_view kPageLogTarget = "framework::page";

// Without a console handler the script does nothing. Each wrapper posts first and then calls the
// original, so page output still reaches the page's own console. Arguments are joined with spaces:
// strings as they are, other values as JSON when they serialize, or as String() otherwise.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.console;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  function text(value) {
    if (typeof value === "string") return value;
    if (value instanceof Error) return value.stack ? String(value) + "\n" + value.stack : String(value);
    try {
      const json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (error) {
      return String(value);
    }
  }
  function send(level, message) {
    try { post(JSON.stringify({ level: level, text: message })); } catch (error) { /* nowhere to report */ }
  }
  ["debug", "log", "info", "warn", "error"].forEach(function (level) {
    const original = console[level];
    console[level] = function () {
      send(level, Array.prototype.map.call(arguments, text).join(" "));
      return original.apply(this, arguments);
    };
  });
  window.addEventListener("error", function (event) {
    send("error", "uncaught " + text(event.message) + " at " + event.filename + ":" + event.lineno);
  });
  window.addEventListener("unhandledrejection", function (event) {
    send("error", "unhandled rejection " + text(event.reason));
  });
  document.addEventListener("securitypolicyviolation", function (event) {
    send("error", "content security policy refused " + (event.blockedURI || "a resource") +
      " (" + event.violatedDirective + ")");
  });
})();
)JS";

// "log", "info" and any unknown name all become Info.
support::log::Level level_of(std::string_view name) {
    if (name == "debug") return support::log::Level::Debug;
    if (name == "warn") return support::log::Level::Warn;
    if (name == "error") return support::log::Level::Error;
    return support::log::Level::Info;
}

}  // namespace

std::string page_console_script() { return std::string(kScript); }

void forward_console_message(std::string_view window_label, std::string_view message) {
    // Page input: read with the bounded reader.
    auto read = support::read_json(message);
    // Text that is not a JSON object, or lacks string level and text fields, is dropped without
    // writing any record.
    if (!read || !read->is_object()) return;
    const auto& parsed = *read;
    auto level = parsed.find("level");
    auto text = parsed.find("text");
    if (level == parsed.end() || !level->is_string() || text == parsed.end() || !text->is_string()) return;
    // For example, {"level":"warn","text":"x"} from window "main" becomes a Warn record "main: x"
    // under framework::page.
    support::log::write(level_of(level->get_ref<const std::string&>()), kPageLogTarget,
                        fmt::format("{}: {}", window_label, text->get_ref<const std::string&>()));
}

}  // namespace framework::gtk
