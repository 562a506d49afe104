#pragma once

#include <string_view>

namespace framework::gtk {

// Log target of the backend's own records.
inline constexpr std::string_view kLogTarget = "framework::gtk";

}  // namespace framework::gtk
