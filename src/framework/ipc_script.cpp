#include "framework/ipc_script.hpp"

#include <fmt/format.h>

#include "support/replace_all.hpp"

namespace framework {

namespace {

constexpr std::string_view kScript = R"JS((function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "@GLOBAL@")) return;
  const post = @TRANSPORT@;
  const pending = new Map();
  const listeners = new Map();
  let next = 1;

  function invoke(cmd, args) {
    return new Promise(function (resolve, reject) {
      const callback = next++;
      pending.set(callback, { resolve: resolve, reject: reject });
      try {
        post(JSON.stringify({ cmd: String(cmd), callback: callback, payload: args === undefined ? {} : args }));
      } catch (error) {
        pending.delete(callback);
        reject(String(error));
      }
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

  function answer(callback, ok, value) {
    const entry = pending.get(callback);
    if (!entry) return;
    pending.delete(callback);
    if (ok) entry.resolve(value); else entry.reject(value);
  }

  function deliver(handlerId, event) {
    const handler = listeners.get(handlerId);
    if (handler) handler(event);
  }

  Object.defineProperty(window, "@GLOBAL@", {
    value: Object.freeze({ invoke: invoke, listen: listen, emit: emit, __answer: answer, __event: deliver }),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)JS";

// ASCII-only JSON, which is also a valid JavaScript literal.
template <class Json>
std::string js_literal(const Json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string ipc_init_script(std::string_view transport) {
    std::string script(kScript);
    support::replace_all(script, "@TRANSPORT@", transport);
    support::replace_all(script, "@GLOBAL@", kPageGlobal);
    return script;
}

support::Result<IpcRequest> parse_ipc_message(std::string_view text) {
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return support::fail("malformed command message");
    auto cmd = message.find("cmd");
    auto callback = message.find("callback");
    if (cmd == message.end() || !cmd->is_string()) return support::fail("command message without a command");
    if (callback == message.end() || !callback->is_number_unsigned()) {
        return support::fail("command message without a callback");
    }
    IpcRequest request;
    request.command = cmd->get<std::string>();
    request.callback = callback->get<std::uint64_t>();
    auto payload = message.find("payload");
    request.payload = payload == message.end() ? nlohmann::json::object() : *payload;
    return request;
}

std::string ipc_answer_script(std::uint64_t callback, const InvokeResponse& response) {
    return fmt::format("window.{}.__answer({}, {}, {});", kPageGlobal, callback, response ? "true" : "false",
                       response ? js_literal(*response) : js_literal(nlohmann::json(response.error())));
}

std::string ipc_event_script(const PageEvent& event) {
    nlohmann::json payload = nlohmann::json::parse(event.payload, nullptr, false);
    if (payload.is_discarded()) payload = nullptr;
    nlohmann::json detail = {{"event", event.name}, {"id", event.event_id}, {"payload", payload}};
    return fmt::format("window.{}.__event({}, {});", kPageGlobal, event.handler_id, js_literal(detail));
}

}  // namespace framework
