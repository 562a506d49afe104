#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>

#include "shell/signin/callback_request.hpp"
#include "shell/signin/listener_slot.hpp"
#include "shell/signin/request_head.hpp"
#include "support/error.hpp"
#include "support/json.hpp"
#include "support/url/url.hpp"

namespace kestrelvane::shell::signin {

// Bound on serving one sign-in, counted from the moment the browser was
// opened; a callback that has fully arrived by then is still answered.
inline constexpr std::chrono::seconds SIGNIN_DEADLINE{120};

struct SigninTimings {
    std::chrono::steady_clock::duration deadline = SIGNIN_DEADLINE;
    std::chrono::steady_clock::duration head_read_timeout = HEAD_READ_TIMEOUT;
};

// Hands a URL to the system's default handler; the error's text is shown to
// the page after "could not open the browser: ".
using OpenUrl = std::function<support::Result<void>(const std::string& url)>;

// The hosted application's parsed origin, taken for the URL check only (the
// program hands out a reference to its navigation policy's origin).
using AppOrigin = std::function<std::shared_ptr<const support::url::Url>()>;

// What a wait needs from the program around it.
struct SigninEnvironment {
    std::shared_ptr<SigninSlots> slots;
    AppOrigin app_origin;
    OpenUrl open_url;
    SigninTimings timings;
};

// Body of `desktop_signin_wait` with its decoded arguments: checks `state`
// and `url`, takes the listener, opens the browser and serves the port until
// the callback arrives, the cancel signal fires or the deadline passes.
// Must run on a strand (or any executor that runs one handler at a time).
asio::awaitable<support::Result<SigninOutcome>> desktop_signin_wait(SigninEnvironment environment, std::string url,
                                                                    std::string state);

// Runs `desktop_signin_wait` as a task on a strand of `executor` and hands its
// result to `on_done` from a worker. Nothing is handed over when the runtime
// drops the task first. An exception escaping the wait is logged at Error
// and handed over as a failure with its text.
void spawn_desktop_signin_wait(const asio::any_io_executor& executor, SigninEnvironment environment,
                               std::string url, std::string state,
                               std::function<void(support::Result<SigninOutcome>)> on_done);

// The page's answer: an object with "grant" and "error", each text or null.
nlohmann::ordered_json signin_outcome_json(const SigninOutcome& outcome);

}  // namespace kestrelvane::shell::signin
