/*
 * Runs one desktop sign-in wait: it validates the page's state and URL, takes the shared listener
 * together with its cancel subscription, hands the listener to an asio acceptor, opens the
 * browser, and then races serving callbacks against the cancel signal. spawn_desktop_signin_wait
 * launches that coroutine on a strand and reports its result, or an escaped exception, through a
 * callback. signin_outcome_json renders an outcome for the page.
 */
#include "shell/signin/signin_wait.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "framework/async_runtime.hpp"
#include "shell/signin/io_error.hpp"
#include "shell/signin/serve_callbacks.hpp"
#include "shell/signin/signin_url.hpp"
#include "shell/signin/tokens.hpp"

namespace kestrelvane::shell::signin {
namespace {

// Prefixes the open failure's message; a success passes through unchanged.
support::Result<void> browser_open_error(support::Result<void> opened) {
    if (!opened) return support::fail("could not open the browser: " + opened.error().message);
    return {};
}

}  // namespace

asio::awaitable<support::Result<SigninOutcome>> desktop_signin_wait(SigninEnvironment environment, std::string url,
                                                                    std::string state) {
    // Both checks run before the take, so a rejected call leaves the listener in its slot.
    if (!is_valid_state(state)) co_return support::fail("invalid state");
    auto signin_url = check_signin_url(*environment.app_origin(), url);
    if (!signin_url) co_return std::unexpected(signin_url.error());

    // Subscribed with the take: a cancel that comes after the take, while
    // the browser is being opened, still ends this wait.
    auto taken = take_signin_listener_for_wait(*environment.slots);
    if (!taken) co_return std::unexpected(taken.error());
    auto* listener = &taken->socket;
    auto& cancelled = taken->cancelled;

    // The port is read from the bound socket and passed to serve_callbacks to match the callback
    // request.
    auto port = local_port(*listener);
    if (!port) co_return std::unexpected(port.error());

    auto executor = co_await asio::this_coro::executor;
    asio::ip::tcp::acceptor acceptor(executor);
    std::error_code error;
    acceptor.assign(asio::ip::tcp::v4(), static_cast<asio::ip::tcp::acceptor::native_handle_type>(listener->get()),
                    error);
    if (error) co_return support::fail(signin_io_error_text(error));
    listener->release();  // the acceptor owns it now

    // If opening fails, returning destroys the acceptor, which closes the listener.
    if (auto opened = browser_open_error(environment.open_url(std::string(signin_url->href()))); !opened) {
        co_return std::unexpected(opened.error());
    }

    // Serving starts: the deadline counts from the browser's opening.
    const auto deadline = std::chrono::steady_clock::now() + environment.timings.deadline;

    using asio::experimental::deferred;
    // With wait_for_one, the first task to finish cancels the other; order[0] names the winner, 0
    // for serving and 1 for the cancel wait.
    auto [order, serve_exception, served, cancel_exception] =
        co_await asio::experimental::make_parallel_group(
            asio::co_spawn(executor,
                           serve_callbacks(std::move(acceptor), *port, std::move(state), deadline,
                                           environment.timings.head_read_timeout),
                           deferred),
            asio::co_spawn(executor, cancelled.wait(), deferred))
            .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
    (void)cancel_exception;

    // The first to finish decides; the other was cancelled and has let go of
    // the listener and every connection.
    if (order[0] == 1) co_return support::fail("sign-in cancelled");
    // An exception from serving is rethrown so the spawn handler logs it and reports its text.
    if (serve_exception) std::rethrow_exception(serve_exception);
    co_return std::move(served);
}

void spawn_desktop_signin_wait(const asio::any_io_executor& executor, SigninEnvironment environment,
                               std::string url, std::string state,
                               std::function<void(support::Result<SigninOutcome>)> on_done) {
    // The strand keeps the serve loop and its connection tasks, which share state without locks,
    // from running at the same time.
    asio::co_spawn(asio::make_strand(executor),
                   desktop_signin_wait(std::move(environment), std::move(url), std::move(state)),
                   [on_done = std::move(on_done)](std::exception_ptr failure, support::Result<SigninOutcome> result) {
                       if (failure) {
                           // Answered, not rethrown: a throw here would end the worker.
                           framework::log_escaped_exception("desktop_signin_wait", failure);
                           on_done(support::fail(framework::exception_text(failure)));
                           return;
                       }
                       on_done(std::move(result));
                   });
}

// Example: grant "abc" with no error gives {"grant":"abc","error":null}, and ordered_json keeps
// grant first.
nlohmann::ordered_json signin_outcome_json(const SigninOutcome& outcome) {
    auto text_or_null = [](const std::optional<std::string>& text) {
        return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
    };
    return nlohmann::ordered_json{{"grant", text_or_null(outcome.grant)}, {"error", text_or_null(outcome.error)}};
}

}  // namespace kestrelvane::shell::signin
