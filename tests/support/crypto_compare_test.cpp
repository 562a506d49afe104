/*
 * Runs constant_time_equal over a table of pairs, through both its text and byte-vector overloads,
 * which must each give the expected verdict.
 */
#include "support/crypto_compare.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

struct CompareCase {
    std::string a;
    std::string b;
    bool equal;
};

// Rows cover embedded NUL bytes, a difference in the first or last byte, lengths that differ
// either way, an empty side, and a high byte against zero.
const CompareCase compare_cases[] = {
    {"", "", true},
    {"token", "token", true},
    {std::string("a\0b", 3), std::string("a\0b", 3), true},
    {"xoken", "token", false},
    {"tokeN", "token", false},
    {std::string("a\0b", 3), std::string("a\0c", 3), false},
    {"token", "tokens", false},
    {"tokens", "token", false},
    {"", "t", false},
    {"\x80", "\x00", false},
};

TEST(ConstantTimeEqual, Cases) {
    for (const auto& c : compare_cases) {
        EXPECT_EQ(support::constant_time_equal(c.a, c.b), c.equal) << '"' << c.a << "\" vs \"" << c.b << '"';
        const std::vector<std::uint8_t> a(c.a.begin(), c.a.end());
        const std::vector<std::uint8_t> b(c.b.begin(), c.b.end());
        EXPECT_EQ(support::constant_time_equal(a, b), c.equal);
    }
}

}  // namespace
