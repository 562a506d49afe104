#pragma once

// Runs other programs from a test: the system's own tools, the helper
// programs beside the test program.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/win32/process_start.hpp"
#include "os/win32/windows_api.hpp"

namespace kv_win32_test {

// Bound on any one child process of a test.
inline constexpr std::chrono::milliseconds kChildLimit{30000};

// A program of the system folder, such as reg.exe.
inline std::filesystem::path system_program(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::filesystem::path(std::wstring(folder, length)) / name;
}

// A helper program built beside the running test program.
inline std::filesystem::path helper_program(const wchar_t* name) {
    auto own = os::win32::own_program_path();
    return own ? own->parent_path() / name : std::filesystem::path(name);
}

// Waits, bounded, for a started process to end; its exit status, or nothing
// when it did not end in time.
inline std::optional<DWORD> wait_for_exit(const os::win32::UniqueHandle& process,
                                          std::chrono::milliseconds limit = kChildLimit) {
    if (::WaitForSingleObject(process.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return std::nullopt;
    DWORD status = 0;
    if (!::GetExitCodeProcess(process.get(), &status)) return std::nullopt;
    return status;
}

// Runs a program to its end; its exit status, or nothing (with a test
// failure) when it could not be started or did not end in time.
inline std::optional<DWORD> run_to_end(const std::filesystem::path& program, const std::vector<std::string>& arguments) {
    auto started = os::win32::start_process(program, arguments);
    if (!started) {
        ADD_FAILURE() << "cannot start " << program.string() << ": " << started.error().message;
        return std::nullopt;
    }
    auto status = wait_for_exit(*started);
    if (!status) ADD_FAILURE() << program.string() << " did not end in time";
    return status;
}

}  // namespace kv_win32_test
