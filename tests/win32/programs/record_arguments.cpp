// Records how it was started, as JSON, into the file named by KV_RECORD_FILE:
//   {"args": [...], "cwd": "..."}
// with the arguments as os::process_arguments reads them (program first) and
// the working folder; then sets the event named by KV_RECORD_EVENT, if any.
// Started with "--relaunch" as its first argument, it records nothing and
// starts itself again through os::relaunch_process, with the arguments after
// that one.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <nlohmann/json.hpp>

#include "os/process.hpp"
#include "os/win32/handles.hpp"
#include "os/win32/windows_api.hpp"

int main() {
    auto args = os::process_arguments();
    if (args.size() >= 2 && args[1] == "--relaunch") {
        args.erase(args.begin() + 1);
        auto failed = os::relaunch_process(args);
        std::cerr << failed.error().message << std::endl;
        return 3;
    }

    const wchar_t* file = _wgetenv(L"KV_RECORD_FILE");
    if (file == nullptr) {
        std::cerr << "KV_RECORD_FILE is not set" << std::endl;
        return 2;
    }
    const nlohmann::json record{{"args", args}, {"cwd", os::current_directory().value_or("?")}};
    std::ofstream(std::filesystem::path(file), std::ios::binary) << record.dump();

    if (const wchar_t* name = _wgetenv(L"KV_RECORD_EVENT")) {
        const os::win32::UniqueHandle event(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
        if (!event || !::SetEvent(event.get())) return 4;
    }
    return 0;
}
