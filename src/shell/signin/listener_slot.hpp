#pragma once

#include <cstdint>
#include <optional>

#include "shell/signin/cancel_signal.hpp"
#include "shell/signin/loopback_listener.hpp"
#include "support/error.hpp"
#include "support/poison_lock.hpp"

namespace kestrelvane::shell::signin {

// The process-wide sign-in state: the listener waiting for its wait
// (`SIGNIN_LISTENER`) and the cancel signal (`SIGNIN_CANCEL`). The program
// keeps one; tests make their own.
struct SigninSlots {
    support::PoisonLock<std::optional<OwnedSocket>> listener;
    CancelSignal cancel;
};

// Body of `desktop_signin_listen`: binds a fresh loopback listener, stores it
// in the slot (closing the one held before) and answers its port.
support::Result<std::uint16_t> desktop_signin_listen(SigninSlots& slots);

// Body of `desktop_signin_cancel`: closes the held listener unless the lock is
// poisoned, then ends every wait subscribed to the cancel signal. Never fails.
void desktop_signin_cancel(SigninSlots& slots);

// Moves the held listener out of the slot for a wait.
support::Result<OwnedSocket> take_signin_listener(SigninSlots& slots);

// The take of a wait, with its cancel subscription made under the same lock
// that cancel holds while it wakes: exactly the cancels after the take end
// the wait.
struct TakenListener {
    OwnedSocket socket;
    CancelSignal::Subscription cancelled;
};
support::Result<TakenListener> take_signin_listener_for_wait(SigninSlots& slots);

}  // namespace kestrelvane::shell::signin
