/*
 * Answers Linux process queries: the arguments from /proc/self/cmdline, the working folder, and
 * starting the program again through /proc/self/exe.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "os/process.hpp"

namespace os {

std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    // The arguments are separated by zero bytes and ended by one. "app\0-v\0" gives {"app", "-v"}:
    // the final zero adds no empty argument, because the loop stops when `start` reaches the end,
    // while "a\0\0b\0" keeps an empty one in the middle.
    while (start < raw.size()) {
        std::size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        args.emplace_back(raw, start, end - start);
        start = end + 1;
    }
    return args;
}

support::Result<std::string> current_directory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    if (error) return support::fail("cannot read the working folder: " + error.message());
    return path.string();
}

support::Result<void> relaunch_process(const std::vector<std::string>& arguments) {
    static std::string self = "/proc/self/exe";
    std::vector<char*> argv;
    for (const auto& arg : arguments) argv.push_back(const_cast<char*>(arg.c_str()));
    // With no arguments, argv[0] becomes the executable's path, so the new process never gets an
    // empty argv.
    if (argv.empty()) argv.push_back(self.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
    // Reached only when `execv` fails; on success, the process image has already been replaced.
    return support::fail(std::string("cannot start the program again: ") + std::strerror(errno));
}

}  // namespace os
