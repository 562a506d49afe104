#pragma once

// The page command `notify_user`: a system notification with texts the page
// gave, cleaned before they reach the system.

#include <cstddef>
#include <string>
#include <string_view>

#include "framework/app_handle.hpp"
#include "support/error.hpp"

namespace kestrelvane::shell::native {

inline constexpr std::size_t NOTIFICATION_TITLE_MAX = 120;
inline constexpr std::size_t NOTIFICATION_BODY_MAX = 500;

// Keeps line feeds and the characters from U+0020 up outside U+007F to
// U+009F, stops after `max_chars` kept characters, then trims Unicode white
// space at both ends. Ill-formed UTF-8 counts as U+FFFD.
std::string sanitize_notification_text(std::string_view text, std::size_t max_chars);

// Shows the cleaned title and body through the notification plug-in.
// "notification needs a title" when the cleaned title is empty; otherwise
// the plug-in's error text when it fails.
support::Result<void> notify_user(const framework::AppHandle& app, std::string_view title, std::string_view body);

}  // namespace kestrelvane::shell::native
