/*
 * Tests read_policy_value and RegistryPolicySource against real values in the machine policy key;
 * PolicyKeyTest deletes that key before and after each test. A missing key or value gives nullopt.
 * REG_SZ, REG_EXPAND_SZ and REG_MULTI_SZ data are decoded from UTF-16 to UTF-8, and every other
 * type gives nullopt. Raw-byte cases cover terminators, odd lengths, surrogates and lengths around
 * the first query buffer.
 */
#include "os/win32/policy_registry.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "policy_key_fixture.hpp"

namespace os::win32 {
namespace {

using kv_win32_test::PolicyKeyTest;
using kv_win32_test::utf16_bytes;

TEST_F(PolicyKeyTest, MissingKeyAnswersNothing) {
    // SetUp removed the key, so none of these names exists.
    for (const char* name : {"UpdateMode", "UpdateChannel", "PinnedVersion"})
        EXPECT_EQ(read_policy_value(name), std::nullopt) << name;
}

TEST_F(PolicyKeyTest, MissingValueAnswersNothing) {
    write_text(L"UpdateChannel", REG_SZ, L"beta");
    EXPECT_EQ(read_policy_value("UpdateMode"), std::nullopt);
    EXPECT_EQ(read_policy_value("UpdateChannel"), "beta");
}

TEST_F(PolicyKeyTest, EachValueIsReadByItsOwnName) {
    write_text(L"UpdateMode", REG_SZ, L"Manual");
    write_text(L"UpdateChannel", REG_SZ, L"beta");
    write_text(L"PinnedVersion", REG_SZ, L"v24.1.0");
    RegistryPolicySource source;
    EXPECT_EQ(source.read("UpdateMode"), "Manual");
    EXPECT_EQ(source.read("UpdateChannel"), "beta");
    EXPECT_EQ(source.read("PinnedVersion"), "v24.1.0");
}

struct RawCase {
    const char* name;
    DWORD type;
    std::vector<std::uint8_t> data;
    std::optional<std::string> expected;

    // Lets gtest print the case name instead of a byte dump when a case fails.
    friend void PrintTo(const RawCase& c, std::ostream* out) { *out << c.name; }
};

class PolicyValueData : public PolicyKeyTest, public testing::WithParamInterface<RawCase> {};

TEST_P(PolicyValueData, IsReadAsText) {
    const auto& c = GetParam();
    write_raw(L"UpdateMode", c.type, c.data);
    EXPECT_EQ(read_policy_value("UpdateMode"), c.expected);
}

// One byte after whole UTF-16 units makes the length odd; the expected result shows the reader
// drops that lone byte.
std::vector<std::uint8_t> with_odd_byte(std::vector<std::uint8_t> data) {
    data.push_back(0x41);
    return data;
}

// The UTF-8 form of U+FFFD, expected in place of an unpaired surrogate.
const std::string kReplacement = "\xEF\xBF\xBD";

// Trailing terminators are dropped however many there are, and none is required. A NUL inside the
// text is kept. REG_EXPAND_SZ is not expanded. REG_MULTI_SZ strings are joined with newlines.
// Non-text types give nullopt even when their bytes spell text. The lambda names each case by its
// name field.
INSTANTIATE_TEST_SUITE_P(
    Values, PolicyValueData,
    testing::Values(
        RawCase{"sz", REG_SZ, utf16_bytes(std::wstring(L"Manual\0", 7)), "Manual"},
        RawCase{"sz_empty", REG_SZ, utf16_bytes(std::wstring(L"\0", 1)), ""},
        RawCase{"sz_no_data", REG_SZ, {}, ""},
        RawCase{"sz_without_terminator", REG_SZ, utf16_bytes(L"Auto"), "Auto"},
        RawCase{"sz_several_terminators", REG_SZ, utf16_bytes(std::wstring(L"Auto\0\0\0", 7)), "Auto"},
        RawCase{"sz_odd_last_byte", REG_SZ, with_odd_byte(utf16_bytes(L"Auto")), "Auto"},
        RawCase{"sz_inner_nul_kept", REG_SZ, utf16_bytes(std::wstring(L"a\0b\0", 4)), std::string("a\0b", 3)},
        RawCase{"sz_spaces", REG_SZ, utf16_bytes(std::wstring(L" DISABLED \0", 11)), " DISABLED "},
        RawCase{"sz_non_ascii", REG_SZ, utf16_bytes(std::wstring(L"B\u00EAta\u65E5\xD83C\xDF89\0", 8)),
                "B\xC3\xAAta\xE6\x97\xA5\xF0\x9F\x8E\x89"},
        RawCase{"sz_unpaired_surrogate", REG_SZ, utf16_bytes(std::wstring{L'v', wchar_t(0xD800), L'\0'}),
                "v" + kReplacement},
        RawCase{"expand_sz_literal", REG_EXPAND_SZ, utf16_bytes(std::wstring(L"%SystemRoot%\\x\0", 15)),
                "%SystemRoot%\\x"},
        RawCase{"multi_sz_single", REG_MULTI_SZ, utf16_bytes(std::wstring(L"beta\0\0", 6)), "beta"},
        RawCase{"multi_sz_two", REG_MULTI_SZ, utf16_bytes(std::wstring(L"a\0b\0\0", 5)), "a\nb"},
        RawCase{"multi_sz_empty", REG_MULTI_SZ, utf16_bytes(std::wstring(L"\0", 1)), ""},
        RawCase{"dword", REG_DWORD, {1, 0, 0, 0}, std::nullopt},
        RawCase{"qword", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        RawCase{"binary_text", REG_BINARY, utf16_bytes(std::wstring(L"Auto\0", 5)), std::nullopt},
        RawCase{"none", REG_NONE, utf16_bytes(std::wstring(L"Auto\0", 5)), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

class LongPolicyValue : public PolicyKeyTest, public testing::WithParamInterface<std::size_t> {};

// The first query uses a 2048-byte buffer; longer values are read whole.
TEST_P(LongPolicyValue, IsReadWhole) {
    // Letters cycle a to z, so the last one depends on the length: for 70000 units the last index
    // is 69999, and 69999 % 26 = 7 gives 'h'.
    std::wstring text;
    for (std::size_t i = 0; i < GetParam(); ++i) text.push_back(static_cast<wchar_t>(L'a' + i % 26));
    write_text(L"PinnedVersion", REG_SZ, text);
    auto value = read_policy_value("PinnedVersion");
    ASSERT_TRUE(value);
    // All letters are ASCII, so the UTF-8 size equals the unit count, and the terminator is not
    // counted.
    ASSERT_EQ(value->size(), GetParam());
    EXPECT_EQ(value->front(), 'a');
    EXPECT_EQ(value->back(), static_cast<char>('a' + (GetParam() - 1) % 26));
}

// 1023 units and a terminator fill the first buffer exactly; 1024 overflow it.
INSTANTIATE_TEST_SUITE_P(Lengths, LongPolicyValue, testing::Values(1023u, 1024u, 5000u, 70000u),
                         [](const auto& info) { return "units_" + std::to_string(info.param); });

}  // namespace
}  // namespace os::win32
