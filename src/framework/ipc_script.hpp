#pragma once

// The page-side command interface: the script every page gets, the message
// it posts for a command, and the scripts that answer a command and deliver
// an event. A backend that runs JavaScript uses these; the core only injects
// the init script.

#include <cstdint>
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
// that takes the message text and hands it to the backend.
std::string ipc_init_script(std::string_view transport);

// A message as the page posts it: {"cmd": text, "callback": id, "payload": args}.
struct IpcRequest {
    std::string command;
    std::uint64_t callback = 0;
    nlohmann::json payload;
};

support::Result<IpcRequest> parse_ipc_message(std::string_view text);

// Settles the page's promise of `callback`.
std::string ipc_answer_script(std::uint64_t callback, const InvokeResponse& response);

// Calls the page's listener for a framework event.
std::string ipc_event_script(const PageEvent& event);

}  // namespace framework
