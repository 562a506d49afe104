#pragma once

// Machine policy values: named texts an administrator sets for the whole
// machine. A value of a non-text kind, or one that cannot be read, is absent.

#include <optional>
#include <string>
#include <string_view>

namespace os {

class PolicyValueSource {
public:
    virtual ~PolicyValueSource() = default;

    // The value's text, or nullopt when it is absent. Never fails.
    virtual std::optional<std::string> read(std::string_view name) = 0;
};

}  // namespace os
