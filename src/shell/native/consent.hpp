#pragma once

// Consent tokens: one single-use token at a time, good for 60 seconds, that
// the page must present before it starts a system capture.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/error.hpp"
#include "support/poison_lock.hpp"
#include "support/random.hpp"

namespace kestrelvane::shell::native {

inline constexpr std::chrono::seconds CONSENT_TOKEN_LIFETIME{60};

// The monotonic clock; injected so tests can move time.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

struct PendingConsent {
    std::string token;  // 43 URL-safe base64 characters
    std::chrono::steady_clock::time_point issued_at;
};

// `CONSENT_SLOT`: nothing, or the one token not yet checked.
using ConsentSlot = support::PoisonLock<std::optional<PendingConsent>>;

// The process's slot, created empty on first use.
ConsentSlot& consent_slot();

// Any fill failure of the random source is answered with this text, which
// names no cause.
inline constexpr std::string_view RANDOMNESS_UNAVAILABLE = "system randomness unavailable";

// Draws 32 bytes, stores their encoding with the clock's reading (replacing
// any pending token) and answers it. "consent slot poisoned" when the slot's
// lock is poisoned; the slot is unchanged on every failure.
support::Result<std::string> issue_consent_token(ConsentSlot& slot, support::RandomSource& random,
                                                 const MonotonicClock& clock);

// Takes the pending token out of the slot and answers whether `presented`
// equals it and it is at most 60 seconds old. false, with the slot
// unchanged, when the lock is poisoned.
bool start_system_capture(ConsentSlot& slot, const MonotonicClock& clock, std::string_view presented);

}  // namespace kestrelvane::shell::native
