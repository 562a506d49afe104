/*
 * Tests the sign-in listener slot. SigninSlots holds a lockable, poisonable listener slot and a
 * cancel signal. desktop_signin_listen binds a new IPv4 loopback listener, closing any it
 * replaces, and returns its port. take_signin_listener moves the listener out.
 * desktop_signin_cancel closes the held listener and wakes subscribers.
 * take_signin_listener_for_wait also returns a subscription made at the moment of the take. When
 * the slot's lock is poisoned, listen and take refuse and leave the held socket alone, while
 * cancel still wakes subscribers.
 */
#include "shell/signin/listener_slot.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>

#include <filesystem>

#include "socket_probe.hpp"

namespace kestrelvane::shell::signin {
namespace {

using testing::can_connect;

// Counts open descriptors by listing /proc/self/fd. The iterator's own directory descriptor is
// counted on every call, so two counts can be compared.
std::size_t open_descriptor_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(SigninListen, BindsANonBlockingCloseOnExecListenerOnIpv4LoopbackOnly) {
    SigninSlots slots;
    auto port = desktop_signin_listen(slots);
    ASSERT_TRUE(port.has_value()) << port.error().message;
    EXPECT_NE(*port, 0);
    EXPECT_TRUE(can_connect(*port));
    // A refused IPv6 connection shows that the listener is bound to IPv4 loopback only.
    EXPECT_FALSE(can_connect(*port, /*ipv6=*/true));

    auto taken = take_signin_listener(slots);
    ASSERT_TRUE(taken.has_value());
    const int fd = taken->get();
    EXPECT_TRUE(::fcntl(fd, F_GETFL) & O_NONBLOCK);
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    // The value starts at -1, so reading 0 proves getsockopt wrote it. Both address-reuse options
    // are off, and size stays sizeof(int) for the second call.
    int reuse = -1;
    socklen_t size = sizeof reuse;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, &size), 0);
    EXPECT_EQ(reuse, 0);
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &reuse, &size), 0);
    EXPECT_EQ(reuse, 0);
    auto bound = local_port(*taken);
    ASSERT_TRUE(bound.has_value());
    EXPECT_EQ(*bound, *port);
}

TEST(SigninListen, SecondListenClosesTheFirstAndHoldsItsOwn) {
    SigninSlots slots;
    auto first = desktop_signin_listen(slots);
    auto second = desktop_signin_listen(slots);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    // The first port refuses connections, which shows that the second listen closed the listener
    // it replaced.
    EXPECT_FALSE(can_connect(*first));
    EXPECT_TRUE(can_connect(*second));
    auto taken = take_signin_listener(slots);
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(local_port(*taken).value(), *second);
}

TEST(SigninTake, EmptiesTheSlot) {
    SigninSlots slots;
    ASSERT_TRUE(desktop_signin_listen(slots));
    ASSERT_TRUE(take_signin_listener(slots));
    auto again = take_signin_listener(slots);
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().message, "no pending sign-in listener");
}

TEST(SigninCancel, ClosesTheHeldListenerAndWakesSubscribers) {
    SigninSlots slots;
    auto port = desktop_signin_listen(slots);
    ASSERT_TRUE(port);
    auto subscription = slots.cancel.subscribe();
    desktop_signin_cancel(slots);
    EXPECT_FALSE(can_connect(*port));
    EXPECT_TRUE(subscription.fired());
    auto taken = take_signin_listener(slots);
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().message, "no pending sign-in listener");
}

// A cancel with nothing held wakes no one later: it leaves no flag behind, and the next listen and
// take still work.
TEST(SigninCancel, WithAnEmptySlotChangesNothingForLaterWaits) {
    SigninSlots slots;
    desktop_signin_cancel(slots);
    auto later = slots.cancel.subscribe();
    EXPECT_FALSE(later.fired());
    ASSERT_TRUE(desktop_signin_listen(slots));
    EXPECT_TRUE(take_signin_listener(slots).has_value());
}

TEST(SigninPoisoned, ListenRefusesAndLeavesNoSocketOfItsOwn) {
    SigninSlots slots;
    auto held = desktop_signin_listen(slots);
    ASSERT_TRUE(held);
    slots.listener.poison();
    const auto before = open_descriptor_count();
    auto port = desktop_signin_listen(slots);
    ASSERT_FALSE(port.has_value());
    EXPECT_EQ(port.error().message, "listener lock poisoned");
    // An unchanged count shows that the refused listen leaves no socket of its own open.
    EXPECT_EQ(open_descriptor_count(), before);
    EXPECT_TRUE(can_connect(*held));  // the slot keeps its listener, still open
}

TEST(SigninPoisoned, CancelClosesNothingButStillWakes) {
    SigninSlots slots;
    auto held = desktop_signin_listen(slots);
    ASSERT_TRUE(held);
    slots.listener.poison();
    auto subscription = slots.cancel.subscribe();
    desktop_signin_cancel(slots);
    EXPECT_TRUE(subscription.fired());
    EXPECT_TRUE(can_connect(*held));
}

TEST(SigninPoisoned, TakeRefusesAndLeavesTheSlot) {
    SigninSlots slots;
    auto held = desktop_signin_listen(slots);
    ASSERT_TRUE(held);
    slots.listener.poison();
    auto taken = take_signin_listener(slots);
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().message, "listener lock poisoned");
    EXPECT_TRUE(can_connect(*held));
}

// Only a cancel that comes after the take fires the returned subscription. The earlier cancel,
// made before this listener was bound, has no effect on it.
TEST(SigninTakeForWait, OnlyCancelsAfterTheTakeEndTheWait) {
    SigninSlots slots;
    ASSERT_TRUE(desktop_signin_listen(slots).has_value());
    desktop_signin_cancel(slots);  // before this wait's listener existed
    ASSERT_TRUE(desktop_signin_listen(slots).has_value());
    auto taken = take_signin_listener_for_wait(slots);
    ASSERT_TRUE(taken.has_value()) << taken.error().message;
    EXPECT_TRUE(taken->socket.is_open());
    EXPECT_FALSE(taken->cancelled.fired());
    EXPECT_EQ(take_signin_listener_for_wait(slots).error().message, "no pending sign-in listener");

    desktop_signin_cancel(slots);
    EXPECT_TRUE(taken->cancelled.fired());
}

}  // namespace
}  // namespace kestrelvane::shell::signin
