#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>

#include "support/log.hpp"

namespace support {

void fatal_stop(std::string_view message) {
    // A stop before the logger exists would otherwise take the records kept for it along.
    log::write_kept_records(stderr);
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
}

}  // namespace support
