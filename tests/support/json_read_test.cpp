/*
 * Checks read_json, which turns text into a Json value or returns an error whose message describes
 * the problem. Accepted inputs are compared against Json::parse of an equivalent compact document.
 * Refusals come from a parameterised table in which each row only has to fail with a non-empty
 * message in read_json's own wording. JsonReadOptions adjusts two rules tested here: max_depth,
 * which counts objects and arrays alike, and refuse_duplicate_keys, which is off by default so the
 * last value for a key wins.
 */
#include "support/json_read.hpp"

#include <string>

#include <gtest/gtest.h>

namespace {

using support::Json;
using support::JsonReadOptions;
using support::read_json;

// Builds depth opening brackets followed by depth closing ones, so depth 3 gives "[[[]]]": empty
// arrays nested exactly depth levels.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonRead, AcceptsOneDocumentSurroundedByJsonWhiteSpace) {
    // Space, tab, carriage return and newline are the only characters allowed around the value;
    // the refusal table shows that vertical tab and a no-break space do not count.
    auto value = read_json(" \t\r\n{\"a\": [1, \"x\", null, true]} \t\r\n");
    ASSERT_TRUE(value.has_value()) << value.error().message;
    EXPECT_EQ(*value, Json::parse(R"({"a":[1,"x",null,true]})"));
}

TEST(JsonRead, ReadsScalarsAndEscapes) {
    EXPECT_EQ(read_json("null").value(), Json(nullptr));
    EXPECT_EQ(read_json("\"\\u00e9\\n\\\"\\ud83d\\ude00\"").value(), Json("\xC3\xA9\n\"\xF0\x9F\x98\x80"));
    // The largest unsigned and the most negative signed 64-bit values must come back as exact
    // integers, not as doubles.
    EXPECT_EQ(read_json("18446744073709551615").value().get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(read_json("-9223372036854775808").value().get<std::int64_t>(), INT64_MIN);
    EXPECT_TRUE(read_json("1.5").value().is_number_float());
    // Beyond 64 bits an integer is kept as the nearest double.
    EXPECT_EQ(read_json("18446744073709551616").value(), Json(18446744073709551616.0));
    // 1e-400 underflows to zero and is accepted, unlike 1e400 and -1e309, which overflow a double
    // and are refused in the table below.
    EXPECT_EQ(read_json("1e-400").value(), Json(0.0));
}

struct NotJsonCase {
    const char* name;
    std::string text;
};

class JsonReadRefuses : public testing::TestWithParam<NotJsonCase> {};

TEST_P(JsonReadRefuses, Text) {
    auto value = read_json(GetParam().text);
    // If the text is wrongly accepted, the dump shows what was read from it.
    ASSERT_FALSE(value.has_value()) << value->dump();
    EXPECT_FALSE(value.error().message.empty());
    // A message starting with the JSON library's exception prefix would mean a raw parser error
    // passed through instead of read_json's own wording.
    EXPECT_FALSE(value.error().message.starts_with("[json.exception")) << value.error().message;
}

// The lambda at the end turns each case name into the test name. The NUL cases are built with an
// explicit length because a string literal would stop at its first NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReadRefuses,
    testing::Values(NotJsonCase{"empty", ""}, NotJsonCase{"only_space", " \n"},
                    NotJsonCase{"plain_words", "plain words"}, NotJsonCase{"value_then_text", "[1] x"},
                    NotJsonCase{"two_documents", "{} {}"}, NotJsonCase{"byte_order_mark", "\xEF\xBB\xBF{}"},
                    NotJsonCase{"vertical_tab_is_not_json_space", "1\v"},
                    NotJsonCase{"no_break_space_is_not_json_space", "\xC2\xA0" "1"},
                    NotJsonCase{"trailing_nul", std::string("1\0", 2)},
                    NotJsonCase{"text_after_nul", std::string("[1]\0x", 5)},
                    NotJsonCase{"nul_in_string", std::string("\"a\0\"", 4)}, NotJsonCase{"trailing_comma", "[1,]"},
                    NotJsonCase{"single_quotes", "{'a':1}"}, NotJsonCase{"comment", "1 // c"},
                    NotJsonCase{"leading_zero", "01"}, NotJsonCase{"nan", "NaN"},
                    NotJsonCase{"number_beyond_double", "[1e400]"}, NotJsonCase{"negative_beyond_double", "-1e309"},
                    NotJsonCase{"raw_control_in_string", "\"a\x01\""},
                    NotJsonCase{"ill_formed_utf8", "\"a\xFF\""}, NotJsonCase{"overlong_utf8", "\"\xC0\xAF\""},
                    NotJsonCase{"lone_high_surrogate", "\"\\ud800\""},
                    NotJsonCase{"lone_low_surrogate", "\"\\udc00\""}, NotJsonCase{"unclosed", "{\"a\":1"}),
    [](const auto& info) { return std::string(info.param.name); });

// With default options 127 levels are allowed; 128 brackets fail with exactly this message, which
// names the limit.
TEST(JsonRead, AcceptsNestingUpTo127AndRefuses128) {
    EXPECT_TRUE(read_json(nested_arrays(127)).has_value());
    auto too_deep = read_json(nested_arrays(128));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_EQ(too_deep.error().message, "nesting deeper than 127 levels");
}

TEST(JsonRead, DepthCountsObjectsAndArraysAlike) {
    // {"a":[{"b":1}]} is object, array, object, which is three levels and accepted; one more array
    // inside makes four and is refused. With max_depth 0 a scalar still reads, but even an empty
    // array does not.
    const JsonReadOptions three{.max_depth = 3};
    EXPECT_TRUE(read_json(R"({"a":[{"b":1}]})", three).has_value());
    EXPECT_TRUE(read_json(R"([{"a":[]},{"b":{}}])", three).has_value());
    EXPECT_FALSE(read_json(R"({"a":[{"b":[]}]})", three).has_value());
    EXPECT_FALSE(read_json(R"([[],[[[1]]]])", three).has_value());
    EXPECT_TRUE(read_json("1", JsonReadOptions{.max_depth = 0}).has_value());
    EXPECT_FALSE(read_json("[]", JsonReadOptions{.max_depth = 0}).has_value());
}

TEST(JsonRead, RefusesHugeNestingWithoutExhaustingTheStack) {
    // A million unclosed brackets must be refused by the depth limit rather than read one nested
    // level at a time.
    EXPECT_FALSE(read_json(std::string(1'000'000, '[')).has_value());
}

TEST(JsonRead, DuplicateKeyKeepsLastValueByDefault) {
    // "a" appears three times and ends as 3; inside "b", "x" appears twice and ends as the object.
    auto value = read_json(R"({"a":1,"b":{"x":[1],"x":{"y":2}},"a":{"z":true},"a":3})");
    ASSERT_TRUE(value.has_value()) << value.error().message;
    EXPECT_EQ(*value, Json::parse(R"({"a":3,"b":{"x":{"y":2}}})"));
}

TEST(JsonRead, RefusesDuplicateKeyWhenAsked) {
    const JsonReadOptions strict{.refuse_duplicate_keys = true};
    auto top = read_json(R"({"version":1,"prefixes":[],"version":1})", strict);
    ASSERT_FALSE(top.has_value());
    // The message quotes the repeated key.
    EXPECT_EQ(top.error().message, "duplicate key \"version\"");
    EXPECT_FALSE(read_json(R"([{"a":{"k":1,"k":1}}])", strict).has_value());
    // The same key in different objects is no duplicate.
    auto apart = read_json(R"({"a":{"a":1},"b":{"a":2},"c":[{"a":3},{"a":4}]})", strict);
    EXPECT_TRUE(apart.has_value()) << apart.error().message;
}

TEST(JsonRead, ErrorSaysWhereAndWhat) {
    auto value = read_json("[1] x");
    ASSERT_FALSE(value.has_value());
    // The x in "[1] x" is the fifth character, so columns are counted from 1.
    EXPECT_NE(value.error().message.find("column 5"), std::string::npos) << value.error().message;
}

}  // namespace
