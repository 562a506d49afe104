/*
 * Reads the shared State of one command's answer under its mutex: ready and answer_count poll it,
 * wait blocks until an answer arrives or the timeout passes, and value_text gives the answer's
 * JSON text.
 */
#include "framework/headless/headless_backend.hpp"
#include "framework/headless/pending_answer_state.hpp"

namespace framework::headless {

PendingAnswer::PendingAnswer(std::shared_ptr<State> state, HeadlessBackend* backend)
    : state_(std::move(state)), backend_(backend) {}

bool PendingAnswer::ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->response.has_value();
}

int PendingAnswer::answer_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->count;
}

std::optional<PageAnswer> PendingAnswer::wait(std::chrono::milliseconds timeout) const {
    // On the loop thread the wait goes through run_until, with ready() as its check, rather than
    // blocking on the condition variable that State::settle notifies.
    if (backend_->is_loop_thread()) {
        backend_->run_until([this] { return ready(); }, timeout);
    } else {
        std::unique_lock lock(state_->mutex);
        state_->cv.wait_for(lock, timeout, [this] { return state_->response.has_value(); });
    }
    std::lock_guard lock(state_->mutex);
    if (!state_->response) return std::nullopt;
    if (!*state_->response) return PageAnswer(std::unexpected(state_->response->error()));
    // Turned into a plain nlohmann::json, so object members come out in key order; value_text
    // keeps the order they were given in.
    return PageAnswer(nlohmann::json(**state_->response));
}

std::optional<std::string> PendingAnswer::value_text() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->response || !*state_->response) return std::nullopt;
    return (*state_->response)->dump();
}

}  // namespace framework::headless
