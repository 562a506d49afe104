#pragma once

#include <cstdint>
#include <vector>

namespace framework {

// An RGBA image, 8 bits a channel, top row first.
struct Image {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const Image&, const Image&) = default;
};

}  // namespace framework
