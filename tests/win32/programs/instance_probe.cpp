// Claims the single instance of the identifier in KV_PROBE_IDENTIFIER, in the
// working folder KV_PROBE_CWD when that is set.
// - Becoming the running instance: sets the event named by KV_READY_EVENT,
//   waits (at most 30 seconds) for one later start, records it as JSON
//   {"args": [...], "cwd": "..."} into the file named by KV_RECORD_FILE, sets
//   the event named by KV_RECORD_EVENT and ends with status 0.
// - Handing over to a running instance: ends with status 10.
// - Failing: prints the error and ends with status 2.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "os/process.hpp"
#include "os/single_instance.hpp"
#include "os/win32/handles.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace {

bool set_event(const wchar_t* variable) {
    const wchar_t* name = _wgetenv(variable);
    if (name == nullptr) return false;
    const os::win32::UniqueHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
    return event && ::SetEvent(event.get());
}

}  // namespace

int main() {
    if (const wchar_t* folder = _wgetenv(L"KV_PROBE_CWD")) ::SetCurrentDirectoryW(folder);
    const wchar_t* identifier = _wgetenv(L"KV_PROBE_IDENTIFIER");
    const wchar_t* record_file = _wgetenv(L"KV_RECORD_FILE");
    if (identifier == nullptr || record_file == nullptr) return 2;

    auto path = os::instance_socket_path(os::win32::from_utf16_lossy(identifier));
    if (!path) {
        std::cerr << path.error().message << std::endl;
        return 2;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<os::SecondStart> received;
    auto claim = os::claim_single_instance(
        *path, {os::process_arguments(), os::current_directory().value_or("")}, [&](std::shared_ptr<os::PendingStart> pending) {
            if (!pending->take()) return;
            std::lock_guard lock(mutex);
            if (!received) received = pending->start();
            changed.notify_all();
        });
    if (!claim) {
        std::cerr << claim.error().message << std::endl;
        return 2;
    }
    if (std::holds_alternative<os::HandedOver>(*claim)) return 10;

    if (!set_event(L"KV_READY_EVENT")) return 2;
    std::unique_lock lock(mutex);
    if (!changed.wait_for(lock, std::chrono::seconds(30), [&] { return received.has_value(); })) return 3;
    const nlohmann::json record{{"args", received->arguments}, {"cwd", received->working_directory}};
    std::ofstream(std::filesystem::path(record_file), std::ios::binary) << record.dump();
    return set_event(L"KV_RECORD_EVENT") ? 0 : 2;
}
