/*
 * Turns a later start into compact JSON and back. Decoding returns nothing for malformed text, for
 * a non-object, or for args and cwd that are not a string array and a string.
 */
#include "os/second_start_message.hpp"

#include <nlohmann/json.hpp>

namespace os {

std::string encode_second_start(const SecondStart& start) {
    nlohmann::json message = {{"args", start.arguments}, {"cwd", start.working_directory}};
    // The replace handler turns invalid UTF-8 in an argument into U+FFFD instead of throwing, so
    // encoding never fails on odd bytes.
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<SecondStart> decode_second_start(const std::string& text) {
    auto message = nlohmann::json::parse(text, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return std::nullopt;
    auto args = message.find("args");
    auto cwd = message.find("cwd");
    if (args == message.end() || !args->is_array() || cwd == message.end() || !cwd->is_string()) return std::nullopt;
    SecondStart start;
    for (const auto& arg : *args) {
        if (!arg.is_string()) return std::nullopt;
        start.arguments.push_back(arg.get<std::string>());
    }
    start.working_directory = cwd->get<std::string>();
    return start;
}

}  // namespace os
