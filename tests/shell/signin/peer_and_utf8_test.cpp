/*
 * Pins two checks from the sign-in code. is_loopback_peer accepts all of IPv4 127/8 but, for IPv6,
 * only ::1; it rejects the mapped form. is_valid_utf8 accepts only well-formed UTF-8, and the
 * empty string counts as well-formed.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/signin/serve_callbacks.hpp"
#include "shell/signin/utf8.hpp"

namespace kestrelvane::shell::signin {
namespace {

TEST(IsLoopbackPeer, AnyIpv4LoopbackAndOnlyIpv6OneItself) {
    struct Case {
        const char* address;
        bool loopback;
    };
    const Case cases[] = {
        {"127.0.0.1", true},   {"127.0.0.2", true},  {"127.255.255.255", true},  {"127.0.0.0", true},
        {"126.255.255.255", false}, {"128.0.0.1", false}, {"10.0.0.1", false}, {"0.0.0.0", false},
        {"::1", true},         {"::ffff:127.0.0.1", false}, {"::", false}, {"fe80::1", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_loopback_peer(asio::ip::make_address(c.address)), c.loopback) << c.address;
    }
}

// Each invalid row breaks one UTF-8 rule on its own, so a failure points to the single check that
// is missing.
TEST(IsValidUtf8, WellFormedOnly) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ASCII\r\n", true},
        {"\xC3\xA9", true},              // U+00E9
        {"\xE2\x80\xAF", true},          // U+202F
        {"\xF0\x9F\x98\x80", true},      // U+1F600
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"\xC3", false},                 // cut short
        {"\xC3\x28", false},             // bad continuation
        {"\xC0\xAF", false},             // overlong
        {"\xE0\x80\xAF", false},         // overlong
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // above U+10FFFF
        {"\xFF", false},
        {"\x80", false},                 // lone continuation
    };
    // PrintToString shows the bytes escaped, so a failing row can be read even when it is not
    // valid text.
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace kestrelvane::shell::signin
