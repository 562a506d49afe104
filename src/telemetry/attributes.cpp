/*
 * Stores attributes in a vector and finds keys by a linear search. Set and find therefore take
 * time in proportion to the number of keys, and the vector order is the order in which keys were
 * first set.
 */
#include "telemetry/attributes.hpp"

#include <algorithm>

namespace kestrelvane::telemetry {

void Attributes::set(std::string_view key, AttributeValue value) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Attribute& a) { return a.key == key; });
    if (it != items_.end()) {
        it->value = std::move(value);
    } else {
        items_.push_back(Attribute{std::string(key), std::move(value)});
    }
}

const AttributeValue* Attributes::find(std::string_view key) const {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Attribute& a) { return a.key == key; });
    // The returned pointer points into the vector, so a later set that appends a new key can
    // reallocate the vector and leave the pointer dangling.
    return it == items_.end() ? nullptr : &it->value;
}

}  // namespace kestrelvane::telemetry
