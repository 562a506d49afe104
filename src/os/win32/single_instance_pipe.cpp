// Single instance over a named pipe of the user's session: the first start
// creates the pipe's first instance, a later start connects, writes one
// message {"args": [...], "cwd": "..."} and reads the answer, "taken" once
// the running app has taken the start; anything else means it was not. A
// message longer than the instance reads is not sent at all. An instance
// that stops taking starts closes its pipe, so later starts create it anew.
// Only the user's own processes can open the pipe, and a later start hands
// over only to a pipe served by a process of the same user.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "os/second_start_message.hpp"
#include "os/single_instance.hpp"
#include "os/win32/handles.hpp"
#include "os/win32/system_error.hpp"
#include "os/win32/user_security.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kPipeBuffer = 64 * 1024;
constexpr std::string_view kTaken = "taken";

DWORD left_ms(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, 1 << 30));
}

std::string failure_text(const char* what) { return std::string(what) + ": " + win32::last_os_error_text(); }

// An event that a wait on overlapped I/O completes.
win32::UniqueHandle manual_event() { return win32::UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

// Waits for overlapped I/O on `handle` for at most `timeout_ms`, or until
// `stop` (when given) is set, and cancels it then. The bytes moved, also for
// a part of a longer message (*error ERROR_MORE_DATA), or nothing.
std::optional<DWORD> finish_io(HANDLE handle, OVERLAPPED& io, HANDLE stop, DWORD timeout_ms, DWORD* error) {
    const HANDLE waits[2] = {io.hEvent, stop};
    const DWORD woken = ::WaitForMultipleObjects(stop ? 2 : 1, waits, FALSE, timeout_ms);
    DWORD moved = 0;
    if (woken != WAIT_OBJECT_0) {
        ::CancelIoEx(handle, &io);
        ::GetOverlappedResult(handle, &io, &moved, TRUE);
        *error = ERROR_OPERATION_ABORTED;
        return std::nullopt;
    }
    if (::GetOverlappedResult(handle, &io, &moved, FALSE)) {
        *error = ERROR_SUCCESS;
        return moved;
    }
    *error = ::GetLastError();
    if (*error == ERROR_MORE_DATA) return moved;
    return std::nullopt;
}

// One overlapped read or write, bounded.
std::optional<DWORD> transfer(HANDLE handle, bool write, void* data, DWORD size, HANDLE stop, DWORD timeout_ms,
                              DWORD* error) {
    const win32::UniqueHandle event = manual_event();
    OVERLAPPED io{};
    io.hEvent = event.get();
    const BOOL done = write ? ::WriteFile(handle, data, size, nullptr, &io) : ::ReadFile(handle, data, size, nullptr, &io);
    if (!done) {
        const DWORD code = ::GetLastError();
        if (code != ERROR_IO_PENDING && code != ERROR_MORE_DATA) {
            *error = code;
            return std::nullopt;
        }
    }
    return finish_io(handle, io, stop, timeout_ms, error);
}

// Reads one whole message, at most `limit` bytes.
std::optional<std::string> read_message(HANDLE pipe, HANDLE stop, DWORD limit, Clock::time_point deadline) {
    std::string message;
    char buffer[4096];
    for (;;) {
        DWORD error = ERROR_SUCCESS;
        auto got = transfer(pipe, false, buffer, sizeof(buffer), stop, left_ms(deadline), &error);
        if (!got) return std::nullopt;
        message.append(buffer, *got);
        if (message.size() > limit) return std::nullopt;
        if (error != ERROR_MORE_DATA) return message;
    }
}

// Whether the later start still has its end of the pipe open.
bool client_waits(HANDLE pipe) {
    DWORD available = 0;
    return ::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) != 0;
}

win32::UniqueHandle create_instance(const std::wstring& name, SECURITY_ATTRIBUTES* security, bool first) {
    return win32::UniqueHandle(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES,
        kPipeBuffer, kPipeBuffer, 0, security));
}

class PipeInstanceListener final : public InstanceListener {
public:
    PipeInstanceListener(std::wstring name, win32::OwnerOnlySecurity security, win32::UniqueHandle first,
                         win32::UniqueHandle stop, SecondStartSink on_second_start, std::chrono::milliseconds take_bound)
        : name_(std::move(name)),
          security_(std::move(security)),
          stop_(std::move(stop)),
          on_second_start_(std::move(on_second_start)),
          take_bound_(take_bound) {
        thread_ = std::thread([this, first = std::move(first)]() mutable { serve(std::move(first)); });
    }

    ~PipeInstanceListener() override {
        stop_taking();
        thread_.join();
    }

    // The pipe goes with the listener's thread, so later starts create it anew.
    void stop_taking() override {
        std::shared_ptr<PendingStart> in_hand;
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
            in_hand = in_hand_;
        }
        if (in_hand) in_hand->drop();
        ::SetEvent(stop_.get());
    }

private:
    void serve(win32::UniqueHandle instance) {
        while (instance) {
            if (!wait_for_client(instance.get())) return;
            // The next instance exists before this one is served, so the name
            // never disappears while the instance runs.
            win32::UniqueHandle next = create_instance(name_, &security_.attributes, false);
            serve_start(instance.get());
            // Closed, not disconnected: a disconnect discards the answer the
            // start has not read yet.
            instance = std::move(next);
        }
    }

    void serve_start(HANDLE pipe) {
        auto text = read_message(pipe, stop_.get(), static_cast<DWORD>(kMaxSecondStartMessage),
                                 Clock::now() + take_bound_);
        if (!text) return;
        auto start = decode_second_start(*text);
        if (!start) return;
        auto pending = std::make_shared<PendingStart>(std::move(*start), [pipe] { return client_waits(pipe); });
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            in_hand_ = pending;
        }
        on_second_start_(pending);
        const bool taken = pending->wait_taken(take_bound_);
        {
            std::lock_guard lock(mutex_);
            in_hand_.reset();
        }
        if (!taken) return;
        std::string answer(kTaken);
        DWORD error = ERROR_SUCCESS;
        (void)transfer(pipe, true, answer.data(), static_cast<DWORD>(answer.size()), nullptr,
                       static_cast<DWORD>(take_bound_.count()), &error);
    }

    // False when the listener is stopping or the pipe failed.
    bool wait_for_client(HANDLE instance) {
        const win32::UniqueHandle event = manual_event();
        OVERLAPPED io{};
        io.hEvent = event.get();
        if (::ConnectNamedPipe(instance, &io)) return true;
        const DWORD error = ::GetLastError();
        if (error == ERROR_PIPE_CONNECTED) return true;
        if (error != ERROR_IO_PENDING) return false;
        DWORD result = ERROR_SUCCESS;
        return finish_io(instance, io, stop_.get(), INFINITE, &result).has_value();
    }

    std::wstring name_;
    win32::OwnerOnlySecurity security_;
    win32::UniqueHandle stop_;
    SecondStartSink on_second_start_;
    std::chrono::milliseconds take_bound_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::shared_ptr<PendingStart> in_hand_;
    std::thread thread_;
};

enum class Handoff { Taken, NoListener, Busy, NotAnswered, TooLong, Failed };

// A start longer than the instance reads is not handed over. Whether an
// instance runs is asked without connecting: its pipe exists while it does.
Handoff too_long(const std::wstring& name, std::string& error) {
    if (::WaitNamedPipeW(name.c_str(), 1)) return Handoff::TooLong;
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return Handoff::NoListener;
    // Every instance of the pipe is in use.
    if (code == ERROR_SEM_TIMEOUT) return Handoff::TooLong;
    error = failure_text("find the running instance");
    return Handoff::Failed;
}

// `message` is a copy of its own: the write takes it as a buffer.
Handoff hand_over(const std::wstring& name, const std::wstring& own_sid, std::string message,
                  Clock::time_point deadline, std::string& error) {
    // The instance would stop reading; it is not even spoken to.
    if (message.size() > kMaxSecondStartMessage) return too_long(name, error);
    win32::UniqueHandle pipe(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                           nullptr));
    if (!pipe) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) return Handoff::NoListener;
        if (code == ERROR_PIPE_BUSY) return Handoff::Busy;
        error = failure_text("connect to the running instance");
        return Handoff::Failed;
    }
    // Only a process of this user is spoken to.
    ULONG server_id = 0;
    if (!::GetNamedPipeServerProcessId(pipe.get(), &server_id)) {
        error = failure_text("find the running instance");
        return Handoff::Failed;
    }
    const win32::UniqueHandle server(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, server_id));
    auto server_sid = server ? win32::process_user_sid(server.get()) : support::fail(failure_text("open the running instance"));
    if (!server_sid || *server_sid != own_sid) {
        error = server_sid ? "the single-instance pipe belongs to another user" : server_sid.error().message;
        return Handoff::Failed;
    }
    DWORD code = ERROR_SUCCESS;
    auto written = transfer(pipe.get(), true, message.data(), static_cast<DWORD>(message.size()), nullptr,
                            left_ms(deadline), &code);
    if (!written && code == ERROR_OPERATION_ABORTED) return Handoff::NotAnswered;
    if (!written || *written != message.size()) {
        ::SetLastError(code);
        error = failure_text("send to the running instance");
        return Handoff::Failed;
    }
    // A close without an answer: the instance did not say it took the start.
    auto answer = read_message(pipe.get(), nullptr, static_cast<DWORD>(kTaken.size()), deadline);
    return answer == kTaken ? Handoff::Taken : Handoff::NotAnswered;
}

}  // namespace

support::Result<InstanceClaim> claim_single_instance(const std::filesystem::path& socket_path, const SecondStart& own,
                                                     SecondStartSink on_second_start, HandOverBounds bounds) {
    const std::wstring& name = socket_path.native();
    auto own_sid = win32::process_user_sid(::GetCurrentProcess());
    if (!own_sid) return support::fail("read this user's SID: " + own_sid.error().message);
    const auto deadline = Clock::now() + bounds.start;
    const std::string message = encode_second_start(own);
    // A few rounds: another start may create or close the pipe between our
    // attempt to connect and our attempt to create it.
    for (int round = 0; round < 3; ++round) {
        std::string error;
        switch (hand_over(name, *own_sid, message, deadline, error)) {
            case Handoff::Taken: return InstanceClaim{HandedOver{}};
            case Handoff::NotAnswered: return InstanceClaim{NotAnswered{}};
            case Handoff::TooLong: return InstanceClaim{TooLong{message.size(), kMaxSecondStartMessage}};
            case Handoff::Failed: return support::fail(error);
            case Handoff::Busy:
                if (Clock::now() >= deadline) return InstanceClaim{NotAnswered{}};
                ::WaitNamedPipeW(name.c_str(), std::max<DWORD>(left_ms(deadline), 1));
                continue;
            case Handoff::NoListener: break;
        }
        auto security = win32::owner_only_security(*own_sid, false);
        if (!security) return std::unexpected(security.error());
        win32::UniqueHandle first = create_instance(name, &security->attributes, true);
        if (!first) {
            // Another start created the first instance since: hand over to it.
            if (::GetLastError() == ERROR_ACCESS_DENIED || ::GetLastError() == ERROR_PIPE_BUSY) continue;
            return support::fail(failure_text("create the single-instance pipe"));
        }
        win32::UniqueHandle stop = manual_event();
        if (!stop) return support::fail(failure_text("create an event"));
        return InstanceClaim{std::make_unique<PipeInstanceListener>(name, std::move(*security), std::move(first),
                                                                    std::move(stop), std::move(on_second_start),
                                                                    bounds.take)};
    }
    return support::fail("could not claim the single-instance pipe " + win32::from_utf16_lossy(name));
}

support::Result<std::filesystem::path> instance_socket_path(std::string_view identifier) {
    if (identifier.empty() || identifier.find_first_of(std::string_view("\\/\0", 3)) != std::string_view::npos) {
        return support::fail("the application identifier cannot name a pipe: " + std::string(identifier));
    }
    auto wide = win32::to_utf16(identifier);
    if (!wide) return std::unexpected(wide.error());
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) return support::fail(failure_text("read the session"));
    auto sid = win32::process_user_sid(::GetCurrentProcess());
    if (!sid) return std::unexpected(sid.error());
    // Pipe names are machine-wide: the session and the user make it this
    // user's in this session.
    return std::filesystem::path(L"\\\\.\\pipe\\" + *wide + L"." + std::to_wstring(session) + L"." + *sid);
}

}  // namespace os
