// An exception inside a sign-in wait answers the wait and leaves the workers
// running.

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/headless/fake_services.hpp"
#include "signin_wait_harness.hpp"
#include "socket_probe.hpp"
#include "support/log.hpp"

namespace kestrelvane::shell::signin::testing {
namespace {

// Installs a capturing logger process-wide for each test and uninstalls it in this class's
// destructor, which runs before the base destructor stops the pool.
class SigninWaitException : public SigninWaitTest {
protected:
    SigninWaitException() { support::log::install(log_); }
    ~SigninWaitException() override { support::log::install(nullptr); }

    std::shared_ptr<framework::headless::CapturingLogger> log_ =
        std::make_shared<framework::headless::CapturingLogger>();
};

TEST_F(SigninWaitException, IsAnsweredAsAFailureAndLoggedAtError) {
    // The opener throws, so the exception escapes the wait's body. Its what() text becomes the
    // failure message.
    on_open_ = [] { throw std::runtime_error("the opener broke"); };
    const auto port = listen();
    auto answer = start_wait();
    auto result = get(answer);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "the opener broke");
    EXPECT_FALSE(can_connect(port));  // the listener went with the wait

    auto lines = log_->lines();
    // Exactly one line is logged, by the runtime's handler for uncaught exceptions, which names
    // the task in its message.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, support::log::Level::Error);
    EXPECT_EQ(lines[0].target, "framework::async_runtime");
    EXPECT_EQ(lines[0].message, "uncaught exception in desktop_signin_wait: the opener broke");

    // The same workers serve the next wait.
    on_open_ = nullptr;
    open_failure_ = "no handler for https";
    listen();
    auto next = start_wait();
    auto refused = get(next);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "could not open the browser: no handler for https");
}

}  // namespace
}  // namespace kestrelvane::shell::signin::testing
