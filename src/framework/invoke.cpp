/*
 * Gives each command one shared answer slot. Every InvokeResolver copy holds the same State, whose
 * atomic flag lets only the first answer reach the delivery function. Its destructor answers with
 * unanswered_text when the last copy goes unanswered.
 */
#include "framework/invoke.hpp"

#include <atomic>
#include <utility>

namespace framework {

class InvokeResolver::State {
public:
    State(std::string command, Deliver deliver) : command_(std::move(command)), deliver_(std::move(deliver)) {}

    // The page's call settles even when every holder dropped it unanswered.
    ~State() {
        try {
            respond(std::unexpected(unanswered_text(command_)));
        } catch (...) {
            // Nothing is left to tell the page with.
        }
    }

    void respond(InvokeResponse response) {
        // exchange sets the flag and returns its old value in one step, so when two threads answer
        // at once exactly one delivers.
        if (answered_.exchange(true)) return;
        if (deliver_) deliver_(std::move(response));
    }

    bool answered() const { return answered_.load(); }

private:
    std::string command_;
    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

InvokeResolver::InvokeResolver(std::string command, Deliver deliver)
    : state_(std::make_shared<State>(std::move(command), std::move(deliver))) {}

// A plain nlohmann::json keeps its object members sorted by key, so the converted value keeps that
// order.
void InvokeResolver::resolve(const nlohmann::json& value) const { respond(InvokeValue(value)); }

void InvokeResolver::resolve_ordered(InvokeValue value) const { respond(std::move(value)); }

void InvokeResolver::reject(std::string error) const { respond(std::unexpected(std::move(error))); }

void InvokeResolver::respond(InvokeResponse response) const {
    // A default-constructed resolver has no State: its answers are dropped, and answered() stays
    // false.
    if (state_) state_->respond(std::move(response));
}

bool InvokeResolver::answered() const { return state_ && state_->answered(); }

const nlohmann::json& Invoke::args() const {
    // A static null lets args() return a reference for byte bodies too.
    static const nlohmann::json kNull;
    if (const auto* json = std::get_if<nlohmann::json>(&message.body)) return *json;
    return kNull;
}

std::string unanswered_text(std::string_view command) {
    return fmt::format("command {} ended without an answer", command);
}

std::string invalid_argument_text(std::string_view command, std::string_view key, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

}  // namespace framework
