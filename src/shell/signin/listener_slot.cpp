#include "shell/signin/listener_slot.hpp"

#include <utility>

namespace kestrelvane::shell::signin {

support::Result<std::uint16_t> desktop_signin_listen(SigninSlots& slots) {
    auto bound = open_loopback_listener();
    if (!bound) return std::unexpected(bound.error());

    {
        auto guard = slots.listener.lock();
        if (guard) {
            // The displaced listener is closed before the new one is stored.
            if (auto& held = **guard) held->close();
            **guard = std::move(bound->socket);
            return bound->port;
        }
    }
    // Poisoned: the lock is released first, then our new socket is closed; the
    // slot keeps whatever it held.
    bound->socket.close();
    return support::fail("listener lock poisoned");
}

void desktop_signin_cancel(SigninSlots& slots) {
    auto guard = slots.listener.lock();
    if (guard) (*guard)->reset();
    // Still under the slot lock (when it is sound), so no wait can take a
    // listener between the reset and the wake.
    slots.cancel.wake_all();
}

support::Result<OwnedSocket> take_signin_listener(SigninSlots& slots) {
    auto guard = slots.listener.lock();
    if (!guard) return support::fail("listener lock poisoned");
    auto& held = **guard;
    if (!held) return support::fail("no pending sign-in listener");
    OwnedSocket taken = std::move(*held);
    held.reset();
    return taken;
}

support::Result<TakenListener> take_signin_listener_for_wait(SigninSlots& slots) {
    auto guard = slots.listener.lock();
    if (!guard) return support::fail("listener lock poisoned");
    auto& held = **guard;
    if (!held) return support::fail("no pending sign-in listener");
    TakenListener taken{std::move(*held), slots.cancel.subscribe()};
    held.reset();
    return taken;
}

}  // namespace kestrelvane::shell::signin
