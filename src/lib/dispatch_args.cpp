/*
 * Reads named arguments out of an invocation's JSON body and builds the texts the page receives on
 * failure. argument_value is the shared first step: it checks that the body is JSON rather than
 * bytes and that it is an object holding the key. The typed readers then check the JSON type and
 * convert the value. Every error goes through failure, so each one begins with the key and the
 * command.
 */
#include "lib/dispatch_args.hpp"

#include <fmt/format.h>

#include "shell/native/json_value_text.hpp"

namespace kestrelvane {
namespace {

support::Error failure(const framework::Invoke& invoke, std::string_view key, std::string_view inner) {
    return support::Error{argument_failure_text(invoke.command(), key, inner)};
}

}  // namespace

std::string argument_failure_text(std::string_view command, std::string_view key, std::string_view inner) {
    // For example, command notify_user, key title and inner "X" give "invalid args `title` for
    // command `notify_user`: X".
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, inner);
}

support::Result<const support::Json*> argument_value(const framework::Invoke& invoke, std::string_view key) {
    const auto* json = std::get_if<support::Json>(&invoke.message.body);
    // A bytes payload is refused for every key, with its own inner text.
    if (!json) {
        return std::unexpected(failure(
            invoke, key,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                        invoke.command(), key)));
    }
    // A body that is not an object, such as an array or null, gets the same "missing required key"
    // text as an object without the key.
    if (json->is_object()) {
        // The pointer points into invoke's body and is valid only while the invoke lives and its
        // body stays unchanged.
        if (auto found = json->find(key); found != json->end()) return &*found;
    }
    return std::unexpected(
        failure(invoke, key, fmt::format("command {} missing required key {}", invoke.command(), key)));
}

support::Result<std::string> string_argument(const framework::Invoke& invoke, std::string_view key) {
    auto value = argument_value(invoke, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string()) {
        return std::unexpected(failure(invoke, key, shell::native::invalid_type_text(**value, "a string")));
    }
    return (*value)->get<std::string>();
}

support::Result<bool> bool_argument(const framework::Invoke& invoke, std::string_view key) {
    auto value = argument_value(invoke, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_boolean()) {
        return std::unexpected(failure(invoke, key, shell::native::invalid_type_text(**value, "a boolean")));
    }
    return (*value)->get<bool>();
}

support::Result<std::vector<shell::native::RecentMeeting>> meetings_argument(const framework::Invoke& invoke,
                                                                            std::string_view key) {
    auto value = argument_value(invoke, key);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_array()) {
        return std::unexpected(failure(invoke, key, shell::native::invalid_type_text(**value, "a sequence")));
    }
    std::vector<shell::native::RecentMeeting> meetings;
    // Reserves room for every element before any element is read.
    meetings.reserve((*value)->size());
    // Every element is read, also those the command will not keep.
    for (const auto& element : **value) {
        auto meeting = shell::native::read_recent_meeting(element);
        // The first element that fails stops the whole read. Its message becomes the inner text,
        // and the elements already read are discarded.
        if (!meeting) return std::unexpected(failure(invoke, key, meeting.error().message));
        meetings.push_back(std::move(*meeting));
    }
    return meetings;
}

}  // namespace kestrelvane
