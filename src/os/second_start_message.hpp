#pragma once

// The message a later start sends the running instance:
// {"args": [...], "cwd": "..."} as compact JSON.

#include <optional>
#include <string>

#include "os/single_instance.hpp"

namespace os {

std::string encode_second_start(const SecondStart& start);

// Nothing for a message of another form.
std::optional<SecondStart> decode_second_start(const std::string& text);

}  // namespace os
