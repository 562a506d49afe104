#pragma once

// The page-side command interface: the script every page gets, the message
// it posts for a command, the answer text its promise settles with, and the
// script that delivers an event. A backend that runs JavaScript uses these;
// the core only injects the init script.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/backend.hpp"
#include "framework/invoke.hpp"
#include "support/error.hpp"

namespace framework {

// The frozen page global: invoke(cmd, args) -> Promise, listen(event, fn)
// -> Promise<unlisten>, emit(event, payload) -> Promise.
inline constexpr std::string_view kPageGlobal = "__IPC__";

// The init script; `transport` is a JavaScript expression for a function
// that takes the message text, hands it to the backend and returns a promise
// that settles with the answer: resolved with a null, boolean, number or
// string value itself, with an object or array as {json: its JSON text
// (ipc_answer_json)}, or rejected with the error text (as is, or as an
// Error's message). Resolved with undefined, the call ended without an answer.
std::string ipc_init_script(std::string_view transport);

// A message as the page posts it: {"cmd": text, "payload": args}.
struct IpcRequest {
    std::string command;
    nlohmann::json payload;
};

// Page input: nesting is bounded as support::read_json bounds it, and deeper
// messages are refused without recursing over them.
support::Result<IpcRequest> parse_ipc_message(std::string_view text);

// The JSON text of an answer's value, members in the order given;
// ill-formed UTF-8 is replaced.
std::string ipc_answer_json(const InvokeValue& value);

// Calls the page's listener for a framework event.
std::string ipc_event_script(const PageEvent& event);

}  // namespace framework
