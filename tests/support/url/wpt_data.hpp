#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/locations.hpp"

namespace url_test {

inline std::string read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << "cannot open " << path;
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline unsigned hex4(const std::string& text, std::size_t at) {
    return at + 4 <= text.size() ? static_cast<unsigned>(std::stoul(text.substr(at, 4), nullptr, 16)) : 0;
}

// The data holds JavaScript strings, some with lone surrogate escapes. A page hands such a string
// to the parser as UTF-8 with U+FFFD in their place, so that is what the JSON reader gets too.
inline std::string replace_lone_surrogates(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out.push_back(text[i]);
            continue;
        }
        if (text[i + 1] != 'u') {
            out.append(text, i, 2);
            ++i;
            continue;
        }
        const unsigned unit = hex4(text, i + 2);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        const bool paired = high && i + 12 <= text.size() && text.compare(i + 6, 2, "\\u") == 0 && hex4(text, i + 8) >= 0xDC00 &&
                            hex4(text, i + 8) <= 0xDFFF;
        if (paired) {
            out.append(text, i, 12);
            i += 11;
        } else if (high || low) {
            out.append("\\uFFFD");
            i += 5;
        } else {
            out.append(text, i, 6);
            i += 5;
        }
    }
    return out;
}

// One file of the web-platform-tests URL data (tests/support/url/wpt, see its README).
inline nlohmann::json load_wpt(const std::string& name) {
    return nlohmann::json::parse(replace_lone_surrogates(
        read_text(std::string(test_locations::source_dir()) + "/tests/support/url/wpt/" + name)));
}

}  // namespace url_test
