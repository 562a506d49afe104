#pragma once

#include <string_view>

namespace support {

// The public root certificates compiled into the program (PEM, concatenated),
// for peers that must be verified without the operating system's store.
std::string_view builtin_ca_roots_pem();

}  // namespace support
