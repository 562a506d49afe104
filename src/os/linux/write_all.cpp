/*
 * Writes until every byte is out, retrying after signal interruptions and resuming after short
 * writes; answers 0 or the failing errno.
 */
#include "os/linux/write_all.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace os {

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace os
