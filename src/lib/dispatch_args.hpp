#pragma once

// Decoding of page-command arguments by key, with the failure texts the
// page receives.

#include <string>
#include <string_view>
#include <vector>

#include "framework/invoke.hpp"
#include "shell/native/recent_meetings.hpp"
#include "support/error.hpp"
#include "support/json.hpp"

namespace kestrelvane {

// "invalid args `{key}` for command `{command}`: {inner}".
std::string argument_failure_text(std::string_view command, std::string_view key, std::string_view inner);

// The value of `key` in the arguments: the key must be present in a JSON
// object; other keys are never looked at. The error is the full failure text.
support::Result<const support::Json*> argument_value(const framework::Invoke& invoke, std::string_view key);

// A JSON string, taken unchanged.
support::Result<std::string> string_argument(const framework::Invoke& invoke, std::string_view key);
// A JSON true or false.
support::Result<bool> bool_argument(const framework::Invoke& invoke, std::string_view key);
// A JSON array, every element read as a recent meeting.
support::Result<std::vector<shell::native::RecentMeeting>> meetings_argument(const framework::Invoke& invoke,
                                                                            std::string_view key);

}  // namespace kestrelvane
