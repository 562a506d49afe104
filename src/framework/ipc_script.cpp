/*
 * Builds the page's command interface, and parses and formats what crosses it. ipc_init_script
 * fills the transport expression and the global's name into the script template. parse_ipc_message
 * turns the text a page posts into an IpcRequest. ipc_answer_json and ipc_event_script produce the
 * text sent back: an answer's JSON, and a call to the global's __event function.
 */
#include "framework/ipc_script.hpp"

#include <utility>

#include <fmt/format.h>

#include "support/json_read.hpp"
#include "support/replace_all.hpp"

namespace framework {

namespace {

// The script returns early when the global already exists, so injecting it twice leaves the first
// instance in place. Object answers arrive as {json: text} and are parsed; other values are
// returned as they are. listen stores its handler under a page-side id before asking the backend,
// and removes it again when that request is rejected; __event looks up that id.
constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "@GLOBAL@")) return;
  const post = @TRANSPORT@;
  // Taken before any page script runs, so a page cannot swap them.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const listeners = new Map();
  let next = 1;

  function invoke(cmd, args) {
    let command;
    let sent;
    try {
      command = String(cmd);
      sent = post(stringify({ cmd: command, payload: args === undefined ? {} : args }));
    } catch (error) {
      return Promise.reject(String(error));
    }
    return Promise.resolve(sent).then(function (answer) {
      if (answer === undefined) throw "command " + command + " ended without an answer";
      return answer !== null && typeof answer === "object" ? parse(answer.json) : answer;
    }, function (error) {
      throw error instanceof Error ? error.message : String(error);
    });
  }

  function listen(event, handler) {
    const id = next++;
    listeners.set(id, handler);
    return invoke("plugin:event|listen", { event: event, handler: id }).then(function (eventId) {
      return function unlisten() {
        listeners.delete(id);
        return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
      };
    }, function (error) {
      listeners.delete(id);
      throw error;
    });
  }

  function emit(event, payload) {
    return invoke("plugin:event|emit", { event: event, payload: payload === undefined ? null : payload });
  }

  function deliver(handlerId, event) {
    const handler = listeners.get(handlerId);
    if (handler) handler(event);
  }

  Object.defineProperty(window, "@GLOBAL@", {
    value: Object.freeze({ invoke: invoke, listen: listen, emit: emit, __event: deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

// Invalid UTF-8 in a text is replaced rather than failing the answer.
template <class Json>
std::string json_text(const Json& value, bool ascii) {
    // An indent of -1 gives compact text, and ascii escapes every non-ASCII character.
    return value.dump(-1, ' ', ascii, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string ipc_init_script(std::string_view transport) {
    std::string script(kScript);
    // The transport text goes in verbatim as a JavaScript expression.
    support::replace_all(script, "@TRANSPORT@", transport);
    support::replace_all(script, "@GLOBAL@", kPageGlobal);
    return script;
}

support::Result<IpcRequest> parse_ipc_message(std::string_view text) {
    auto message = support::read_json(text);
    if (!message) return support::fail("malformed command message: " + message.error().message);
    if (!message->is_object()) return support::fail("malformed command message: not an object");
    // Taken by reference, so the command and payload can be moved out of the parsed message.
    auto& members = message->get_ref<nlohmann::json::object_t&>();
    auto cmd = members.find("cmd");
    if (cmd == members.end() || !cmd->second.is_string()) return support::fail("command message without a command");
    IpcRequest request;
    request.command = std::move(cmd->second.get_ref<std::string&>());
    // Moved, never copied: a copy of a JSON value recurses over its nesting.
    auto payload = members.find("payload");
    // A message without a payload gets an empty object, the same default the page script sends for
    // undefined args.
    request.payload = payload == members.end() ? nlohmann::json::object() : std::move(payload->second);
    return request;
}

std::string ipc_answer_json(const InvokeValue& value) { return json_text(value, false); }

std::string ipc_event_script(const PageEvent& event) {
    // Parsed without exceptions: a payload that is not valid JSON, such as "abc", is sent as null.
    nlohmann::json payload = nlohmann::json::parse(event.payload, nullptr, false);
    if (payload.is_discarded()) payload = nullptr;
    nlohmann::json detail = {{"event", event.name}, {"id", event.event_id}, {"payload", std::move(payload)}};
    // ASCII-only JSON, which is also a valid JavaScript literal.
    return fmt::format("window.{}.__event({}, {});", kPageGlobal, event.handler_id, json_text(detail, true));
}

}  // namespace framework
