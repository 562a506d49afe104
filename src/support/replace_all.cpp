/*
 * Edits the string in place, and each search resumes just past the text it inserted.
 */
#include "support/replace_all.hpp"

namespace support {

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    // An empty pattern would match at every position.
    if (what.empty()) return;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
}

}  // namespace support
