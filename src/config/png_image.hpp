#pragma once

#include <cstdint>
#include <span>

#include "framework/image.hpp"
#include "support/error.hpp"

namespace kestrelvane::config {

// Decodes a PNG file to RGBA, 8 bits a channel, top row first; transparency
// is kept and images without alpha become opaque.
support::Result<framework::Image> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace kestrelvane::config
