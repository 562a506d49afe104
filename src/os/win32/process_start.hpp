#pragma once

// Starting another program as a process of its own.

#include <filesystem>
#include <string>
#include <vector>

#include "os/win32/handles.hpp"
#include "support/error.hpp"

namespace os::win32 {

// Starts exactly `program` (no search along the path) with `arguments`, each
// read back unchanged by CommandLineToArgvW, in this process's working folder
// and environment; the new process inherits no handle. Answers its handle.
support::Result<UniqueHandle> start_process(const std::filesystem::path& program,
                                            const std::vector<std::string>& arguments);

// The path of this process's own program.
support::Result<std::filesystem::path> own_program_path();

}  // namespace os::win32
