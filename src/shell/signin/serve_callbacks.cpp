#include "shell/signin/serve_callbacks.hpp"

#include <exception>
#include <memory>
#include <optional>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "framework/async_runtime.hpp"
#include "shell/signin/callback_answer.hpp"
#include "shell/signin/io_error.hpp"
#include "shell/signin/loopback_listener.hpp"
#include "shell/signin/request_head.hpp"
#include "shell/signin/served_connections.hpp"

namespace kestrelvane::shell::signin {
namespace {

using Clock = std::chrono::steady_clock;

// What the serve loop and its connection tasks share, all on one strand.
struct CallbackServing {
    CallbackServing(const asio::any_io_executor& executor, std::uint16_t port, std::string state,
                    Clock::time_point deadline, Clock::duration read_timeout)
        : port(port), state(std::move(state)), limits{read_timeout, deadline}, wake(executor, deadline) {}

    const std::uint16_t port;
    const std::string state;
    const HeadReadLimits limits;
    ServedConnections connections;
    // The first connection whose head was the callback, out of `connections`:
    // the serve loop answers it.
    std::shared_ptr<ServedConnection> winner;
    std::optional<SigninOutcome> outcome;
    // Wakes the serve loop: expires at the deadline, and is cancelled when a
    // connection found the callback or, past the deadline, stopped reading.
    asio::steady_timer wake;
};

asio::awaitable<void> serve_connection(std::shared_ptr<CallbackServing> serving,
                                       std::shared_ptr<ServedConnection> connection) {
    const std::optional<std::string> head = co_await read_request_head(
        connection->socket, serving->limits, [&] { serving->connections.touch(*connection); });
    if (connection->dropped) co_return;
    connection->reading = false;

    auto outcome = head ? parse_callback_request(*head, serving->port, serving->state) : std::nullopt;
    const bool past_deadline = Clock::now() >= serving->limits.deadline;
    if (outcome && !serving->outcome) {
        serving->outcome = std::move(outcome);
        serving->winner = connection;
        serving->connections.release(*connection);
        serving->wake.cancel();
        co_return;
    }
    if (past_deadline) {
        // The wait is ending: only a callback is still answered.
        serving->wake.cancel();
        co_return;
    }
    if (!outcome) co_await write_http_response(connection->socket, head ? kStatusNotFound : kStatusBadRequest, "");
    serving->connections.release(*connection);
}

}  // namespace

bool is_loopback_peer(const asio::ip::address& address) {
    if (address.is_v4()) return address.to_v4().is_loopback();
    // A v4-mapped address does not count; only ::1 itself.
    return address.to_v6() == asio::ip::address_v6::loopback();
}

asio::awaitable<support::Result<SigninOutcome>> serve_callbacks(asio::ip::tcp::acceptor listener, std::uint16_t port,
                                                                std::string state, Clock::time_point deadline,
                                                                Clock::duration head_read_timeout) {
    auto executor = co_await asio::this_coro::executor;
    auto serving = std::make_shared<CallbackServing>(executor, port, std::move(state), deadline, head_read_timeout);
    // However serving ends (answered, failed, cancelled or dropped with the
    // runtime), nothing it took stays open.
    struct EndServing {
        CallbackServing& serving;
        asio::ip::tcp::acceptor& listener;
        ~EndServing() {
            std::error_code ignored;
            listener.close(ignored);
            serving.connections.drop_all();
            if (serving.winner) serving.winner->socket.close(ignored);
        }
    } end_serving{*serving, listener};

    auto admit = [&](asio::ip::tcp::socket socket) {
        std::error_code error;
        const auto peer = socket.remote_endpoint(error);
        if (error || !is_loopback_peer(peer.address())) return;  // closed without a word
        asio::co_spawn(executor, serve_connection(serving, serving->connections.admit(std::move(socket))),
                       [](std::exception_ptr failure) {
                           if (failure) framework::log_escaped_exception("sign-in connection", failure);
                       });
    };

    using asio::experimental::deferred;
    while (!serving->outcome && Clock::now() < deadline) {
        auto [order, accept_error, socket, wake_error] =
            co_await asio::experimental::make_parallel_group(listener.async_accept(deferred),
                                                             serving->wake.async_wait(deferred))
                .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
        (void)order;
        (void)wake_error;
        if (!accept_error) {
            admit(std::move(socket));
        } else if (accept_error != asio::error::operation_aborted) {
            co_return support::fail("accept failed: " + signin_io_error_text(accept_error));
        }
    }

    if (!serving->outcome) {
        // The deadline: the connections ready in the backlog are still taken
        // (no more than it held, however fast peers connect), and every
        // connection looks once more at what has arrived.
        std::error_code error;
        listener.non_blocking(true, error);
        for (int taken = 0; !error && taken < LISTEN_BACKLOG; ++taken) {
            auto socket = listener.accept(error);
            if (!error) admit(std::move(socket));
        }
        serving->wake.expires_at(Clock::time_point::max());
        while (!serving->outcome && serving->connections.any_reading()) {
            std::error_code cancelled;
            co_await serving->wake.async_wait(asio::redirect_error(asio::use_awaitable, cancelled));
        }
        if (!serving->outcome) co_return support::fail("timed out waiting for the browser");
    }

    co_await write_http_response(serving->winner->socket, kStatusOk, SIGNIN_RETURN_PAGE);
    co_return std::move(*serving->outcome);
}

}  // namespace kestrelvane::shell::signin
