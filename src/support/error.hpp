#pragma once

#include <expected>
#include <string>
#include <utility>

namespace support {

// The error of every fallible operation: a text meant for logs and page answers.
struct Error {
    std::string message;

    friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected(Error{std::move(message)});
}

}  // namespace support
