// Reads or creates the installation id in a folder, like the update code,
// and can die part-way through writing it, as a crash would:
//   install_id_crash FOLDER MODE
// MODE "mid-write": killed after writing half of the bytes of a write;
// "before-rename": killed when the written file is about to be renamed into
// place; "none": no crash. Prints the id it answered.

#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string_view>

#include "os/random.hpp"
#include "updater/install_id.hpp"

namespace {

enum class Crash { None, MidWrite, BeforeRename };
Crash crash = Crash::None;
bool armed = false;

}  // namespace

// Stand in for the C library's, for this program only.
extern "C" ssize_t write(int fd, const void* data, size_t size) {
    if (armed && crash == Crash::MidWrite && size > 1) {
        ::syscall(SYS_write, fd, data, size / 2);
        std::raise(SIGKILL);
    }
    return ::syscall(SYS_write, fd, data, size);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    if (armed && crash == Crash::BeforeRename) std::raise(SIGKILL);
    return static_cast<int>(::syscall(SYS_rename, from, to));
}

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string_view mode = argv[2];
    if (mode == "mid-write") {
        crash = Crash::MidWrite;
    } else if (mode == "before-rename") {
        crash = Crash::BeforeRename;
    } else if (mode != "none") {
        return 2;
    }
    auto random = os::make_system_random_source();
    armed = true;
    auto id = kestrelvane::updater::load_install_id(argv[1], *random);
    armed = false;
    if (!id) return 1;
    std::printf("%s\n", id->c_str());
    return 0;
}
