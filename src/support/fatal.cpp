#include "support/fatal.hpp"

#include <cstdio>
#include <cstdlib>

namespace support {

void fatal_stop(std::string_view message) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::_Exit(kFatalExitStatus);
}

}  // namespace support
