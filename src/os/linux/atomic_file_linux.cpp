#include "os/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "os/linux/write_all.hpp"

namespace os {

namespace {

support::Result<void> errno_failure(int error) {
    return support::fail(std::error_code(error, std::generic_category()).message());
}

// Makes the rename itself survive a power loss; the file is whole either way.
void flush_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

support::Result<void> replace_file_atomically(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporary = (folder / (file.filename().string() + ".XXXXXX")).string();
    // Created for the owner only; the same folder keeps the rename atomic.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno_failure(errno);

    int error = write_all(fd, content);
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (error == 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return errno_failure(error);
    }
    flush_folder(folder);
    return {};
}

}  // namespace os
