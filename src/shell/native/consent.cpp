/*
 * Issues and checks the one pending consent token in a lock-guarded slot: issuing overwrites it,
 * checking removes it before any comparison.
 */
#include "shell/native/consent.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "support/base64.hpp"
#include "support/crypto_compare.hpp"

namespace kestrelvane::shell::native {

ConsentSlot& consent_slot() {
    static ConsentSlot slot;
    return slot;
}

support::Result<std::string> issue_consent_token(ConsentSlot& slot, support::RandomSource& random,
                                                 const MonotonicClock& clock) {
    std::array<std::uint8_t, 32> bytes{};
    // Randomness is drawn before the lock is taken, so a fill failure leaves the slot untouched.
    if (!random.fill(bytes)) return support::fail(std::string(RANDOMNESS_UNAVAILABLE));
    std::string token = support::base64url_encode(bytes);

    auto guard = slot.lock();
    if (!guard) return support::fail("consent slot poisoned");
    **guard = PendingConsent{token, clock()};
    return token;
}

bool start_system_capture(ConsentSlot& slot, const MonotonicClock& clock, std::string_view presented) {
    auto guard = slot.lock();
    if (!guard) return false;
    // Used up by this check whatever its outcome.
    std::optional<PendingConsent> pending = std::exchange(**guard, std::nullopt);
    if (!pending) return false;

    const auto now = clock();
    // A clock reading earlier than issued_at counts as zero elapsed rather than a negative span.
    const auto elapsed = now > pending->issued_at ? now - pending->issued_at : std::chrono::steady_clock::duration::zero();
    // Exactly 60 seconds still passes; one tick more fails.
    if (elapsed > CONSENT_TOKEN_LIFETIME) return false;
    // The comparison's time does not depend on where the presented text first differs.
    return support::constant_time_equal(presented, pending->token);
}

}  // namespace kestrelvane::shell::native
