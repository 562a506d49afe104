#pragma once

// Callers that want the same result while it is being worked out share one
// piece of work. The first caller leads a flight and works the result out;
// callers that come before it lands join it, and nobody waits: landing
// answers every caller of the flight once, in the order they came, with the
// one result, on the landing thread, and ends the flight, so that the next
// caller leads a new one. Copies share their flights; any thread.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace support {

template <class Result>
class SingleFlight {
    struct State {
        std::mutex mutex;
        bool flying = false;
        std::vector<std::function<void(const Result&)>> answers;
    };

public:
    using Answer = std::function<void(const Result&)>;

    // The leader's hold on its flight. Dropped before landing (its work
    // abandoned), it ends the flight and drops the callers' answers unrun.
    class Lead {
    public:
        Lead(Lead&& other) noexcept = default;
        Lead& operator=(Lead&&) = delete;
        ~Lead() { end(); }

        // Answers every caller of the flight and ends it; once.
        void land(const Result& result) {
            for (auto& answer : end()) answer(result);
        }

    private:
        friend class SingleFlight;
        explicit Lead(std::shared_ptr<State> state) : state_(std::move(state)) {}

        std::vector<Answer> end() {
            if (!state_) return {};
            std::vector<Answer> answers;
            {
                std::lock_guard lock(state_->mutex);
                state_->flying = false;
                answers.swap(state_->answers);
            }
            state_.reset();
            // Run or dropped by the caller, outside the lock: an answer may join the next flight.
            return answers;
        }

        std::shared_ptr<State> state_;
    };

    SingleFlight() : state_(std::make_shared<State>()) {}

    // Joins the flight in the air, and `answer` runs when it lands; or, with
    // none in the air, starts one and returns its lead, which the caller
    // lands with the result it works out.
    std::optional<Lead> join(Answer answer) const {
        std::lock_guard lock(state_->mutex);
        state_->answers.push_back(std::move(answer));
        if (state_->flying) return std::nullopt;
        state_->flying = true;
        return Lead(state_);
    }

private:
    std::shared_ptr<State> state_;
};

}  // namespace support
