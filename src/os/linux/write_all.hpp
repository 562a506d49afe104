#pragma once

#include <string_view>

namespace os {

// Writes every byte to `fd`, going on after interruptions and short writes.
// Answers 0, or the errno of the write that failed.
int write_all(int fd, std::string_view bytes);

}  // namespace os
