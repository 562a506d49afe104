#pragma once

// A page command as it travels from the calling page to its handler, and the
// one answer it gets.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/acl.hpp"
#include "support/error.hpp"

namespace framework {

class AppHandle;

// Command arguments: a JSON value, or raw bytes.
using InvokeBody = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

// An answer's JSON value; object members keep the order they were given in.
using InvokeValue = nlohmann::ordered_json;

// A JSON value, or a plain error text.
using InvokeResponse = std::expected<InvokeValue, std::string>;

// What the backend reports with every command.
struct InvokeMessage {
    std::string command;
    InvokeBody body = nlohmann::json::object();
    std::string window_label;
    std::string webview_label;
    std::string url;  // URL of the calling page
};

// Answers one command exactly once, from any thread. Copies share the answer
// slot; later answers are ignored. When the last copy goes without an answer
// (a task dropped at shutdown, a handler that kept none), the page gets
// unanswered_text(command), so its call settles.
class InvokeResolver {
public:
    using Deliver = std::function<void(InvokeResponse)>;

    InvokeResolver() = default;
    InvokeResolver(std::string command, Deliver deliver);

    // Members in key order.
    void resolve(const nlohmann::json& value) const;
    // Members in the order given.
    void resolve_ordered(InvokeValue value) const;
    void reject(std::string error) const;
    void respond(InvokeResponse response) const;
    // True once an answer was given by any copy.
    bool answered() const;

    class State;

private:
    std::shared_ptr<State> state_;
};

struct Invoke {
    InvokeMessage message;
    RequestOrigin origin;
    std::vector<CommandGrant> grants;  // the grants that let it through
    InvokeResolver resolver;

    const std::string& command() const { return message.command; }
    // The JSON arguments (null for a byte body).
    const nlohmann::json& args() const;
};

// Called on the event-loop thread for every own command that passed the
// check; returns false when it does not know the command.
using InvokeHandler = std::function<bool(const AppHandle& app, Invoke& invoke)>;

// The answer of a command whose every resolver was dropped unanswered.
std::string unanswered_text(std::string_view command);

// The text every argument decoding failure answers.
std::string invalid_argument_text(std::string_view command, std::string_view key,
                                  std::string_view reason);

// Decodes the argument `key` (camelCase) of a JSON body as T.
template <class T>
support::Result<T> command_arg(const Invoke& invoke, std::string_view key) {
    const nlohmann::json& args = invoke.args();
    if (!args.is_object()) {
        return support::fail(invalid_argument_text(invoke.command(), key, "arguments are not an object"));
    }
    auto found = args.find(key);
    if (found == args.end()) {
        return support::fail(invalid_argument_text(invoke.command(), key, "missing required key"));
    }
    try {
        return found->template get<T>();
    } catch (const nlohmann::json::exception& error) {
        return support::fail(invalid_argument_text(invoke.command(), key, error.what()));
    }
}

}  // namespace framework
