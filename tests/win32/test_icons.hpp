#pragma once

// Resource ids of the icon groups linked into the test program (test_icons.rc.in).

namespace kv_win32_test {

inline constexpr int kPatternIcon = 32512;
inline constexpr int kNoAlphaIcon = 101;
inline constexpr int kMonochromeIcon = 102;
inline constexpr int kProductIcon = 103;

}  // namespace kv_win32_test
