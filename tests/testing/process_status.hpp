#pragma once

// What the kernel reports about the test process itself.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace process_status {

// A field of /proc/self/status given in kB, in bytes.
inline std::uint64_t status_bytes(std::string_view field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;
    }
    ADD_FAILURE() << "no " << field;
    return 0;
}

// Peak resident memory from now on: the kernel restarts the peak at the
// current size.
inline void restart_peak_memory() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Threads of the process now.
inline std::size_t threads() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

}  // namespace process_status
