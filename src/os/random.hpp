#pragma once

#include <memory>

#include "support/random.hpp"

namespace os {

// The operating system's generator, with its older entry point as fallback.
// Stateless and safe to share between threads.
std::unique_ptr<support::RandomSource> make_system_random_source();

}  // namespace os
