#pragma once

// The message a later start sends the running instance:
// {"args": [...], "cwd": "..."} as compact JSON.

#include <cstddef>
#include <optional>
#include <string>

#include "os/single_instance.hpp"

namespace os {

// The most a running instance reads of a message: a start whose message is
// longer is not handed over.
inline constexpr std::size_t kMaxSecondStartMessage = std::size_t{1} << 20;

std::string encode_second_start(const SecondStart& start);

// Nothing for a message of another form.
std::optional<SecondStart> decode_second_start(const std::string& text);

}  // namespace os
