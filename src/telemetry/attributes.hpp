#pragma once

// Span and resource attributes: a key with a string or boolean value.

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kestrelvane::telemetry {

using AttributeValue = std::variant<std::string, bool>;

struct Attribute {
    std::string key;
    AttributeValue value;

    friend bool operator==(const Attribute&, const Attribute&) = default;
};

// Keys are unique: setting a key that is already there replaces its value in
// place, so the first-set order is kept.
class Attributes {
public:
    void set(std::string_view key, AttributeValue value);
    const AttributeValue* find(std::string_view key) const;

    const std::vector<Attribute>& items() const { return items_; }
    bool empty() const { return items_.empty(); }

    friend bool operator==(const Attributes&, const Attributes&) = default;

private:
    std::vector<Attribute> items_;
};

}  // namespace kestrelvane::telemetry
