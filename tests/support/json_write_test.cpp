/*
 * Checks write_json, which turns a Json value into compact text or returns an error. The written
 * helper wraps it so tests can compare plain strings while still failing, with the error message,
 * when writing is refused. Expected output has no spaces and sorts object keys by raw bytes. Only
 * quotes, backslashes and control characters are escaped. Integers appear in decimal, and doubles
 * in the shortest text that reads back to the same value, with NaN and infinities written as null.
 * Invalid UTF-8 and values with no JSON form make write_json fail instead of producing altered
 * text.
 */
#include "support/json_write.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/json_read.hpp"
#include "testing/param_names.hpp"

namespace {

using support::Json;
using support::write_json;

std::string written(const Json& value) {
    // On failure this returns "<error>", so the caller's EXPECT_EQ fails with a readable
    // comparison instead of value() throwing.
    auto text = write_json(value);
    EXPECT_TRUE(text.has_value()) << text.error().message;
    return text.value_or("<error>");
}

TEST(JsonWrite, DesktopEventListsNameBeforePayload) {
    Json event;
    event["payload"] = {{"b", 1}, {"a", "x"}};
    event["name"] = "capture:stop";
    // "name" sorts before "payload" and "a" before "b", whatever the insertion order.
    EXPECT_EQ(written(event), R"({"name":"capture:stop","payload":{"a":"x","b":1}})");
}

TEST(JsonWrite, CompactNesting) {
    Json value = {{"a", Json::array({1, -2, true, false, nullptr, Json{{"c", "d"}}, Json::array()})},
                  {"b", Json::object()}};
    EXPECT_EQ(written(value), R"({"a":[1,-2,true,false,null,{"c":"d"},[]],"b":{}})");
    EXPECT_EQ(written(Json::array()), "[]");
    EXPECT_EQ(written(Json::object()), "{}");
}

TEST(JsonWrite, KeysInAscendingByteOrder) {
    Json value = Json::object();
    // U+FF5E (EF BD 9E) precedes U+1F600 (F0 9F 98 80) by bytes, though not by
    // UTF-16 code units; U+007F precedes every non-ASCII key.
    for (const char* key : {"\xF0\x9F\x98\x80", "\xEF\xBD\x9E", "\xC3\xA9", "\x7F", "z", "b", "a", "ab", "B", ""}) {
        value[key] = 0;
    }
    value[std::string("a\0", 2)] = 1;
    // The empty key comes first and uppercase "B" precedes every lowercase key, because plain byte
    // comparison puts 0x42 before 0x61.
    EXPECT_EQ(written(value), R"({"":0,"B":0,"a":0,"a\u0000":1,"ab":0,"b":0,"z":0,")"
                              "\x7F\":0,\"\xC3\xA9\":0,\"\xEF\xBD\x9E\":0,\"\xF0\x9F\x98\x80\":0}");
}

TEST(JsonWrite, EscapesMinimally) {
    // The slash, DEL and every byte above ASCII are written unchanged; only the quote and the
    // backslash gain a backslash.
    const std::string special = "\"\\/\x7F\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80";
    EXPECT_EQ(written(Json(special)), "\"\\\"\\\\/\x7F\xC3\xA9\xE2\x80\xA8\xF0\x9F\x98\x80\"");
}

TEST(JsonWrite, EscapesEveryControlCharacter) {
    for (int c = 0; c < 0x20; ++c) {
        std::string expected;
        switch (c) {
            case '\b': expected = "\\b"; break;
            case '\t': expected = "\\t"; break;
            case '\n': expected = "\\n"; break;
            case '\f': expected = "\\f"; break;
            case '\r': expected = "\\r"; break;
            default: expected = fmt::format("\\u{:04x}", c);
        }
        const std::string text(1, static_cast<char>(c));
        EXPECT_EQ(written(Json(text)), "\"" + expected + "\"") << "character " << c;
        Json keyed = {{text, 0}};
        EXPECT_EQ(written(keyed), "{\"" + expected + "\":0}") << "character " << c;
    }
    EXPECT_EQ(written(Json("\x1b[\x1f")), "\"\\u001b[\\u001f\"");
}

TEST(JsonWrite, IntegersInDecimal) {
    EXPECT_EQ(written(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(written(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(written(Json(0)), "0");
}

struct FloatCase {
    double value;
    const char* text;
};

class JsonWriteFloat : public testing::TestWithParam<FloatCase> {};

TEST_P(JsonWriteFloat, ShortestRoundTripText) {
    // Besides the exact text, each finite case is parsed back with strtod to show the text
    // round-trips to the same double.
    const auto [value, text] = GetParam();
    EXPECT_EQ(written(Json(value)), text);
    if (std::isfinite(value)) {
        EXPECT_EQ(std::strtod(text, nullptr), value);
    }
}

// In every case the shorter of plain and exponent form is used, plain on a tie: 1000 becomes 1e3
// and 0.001 becomes 1e-3, while 100 and 1e2 are both three characters, so 100 stays.
// 9007199254740993 is not representable, so the literal is already 9007199254740992. Negative zero
// keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonWriteFloat,
    testing::Values(FloatCase{0.5, "0.5"}, FloatCase{0.1, "0.1"}, FloatCase{-2.25, "-2.25"},
                    FloatCase{1.0, "1"}, FloatCase{100.0, "100"}, FloatCase{1000.0, "1e3"},
                    FloatCase{123456.789, "123456.789"}, FloatCase{1e21, "1e21"}, FloatCase{1.5e300, "1.5e300"},
                    FloatCase{1e-7, "1e-7"}, FloatCase{0.012, "0.012"}, FloatCase{0.001, "1e-3"},
                    FloatCase{0.00012, "1.2e-4"}, FloatCase{1.0 / 3, "0.3333333333333333"},
                    FloatCase{1e23, "1e23"}, FloatCase{9007199254740993.0, "9007199254740992"},
                    FloatCase{5e-324, "5e-324"}, FloatCase{1.7976931348623157e308, "1.7976931348623157e308"},
                    FloatCase{0.30000000000000004, "0.30000000000000004"}, FloatCase{0.0, "0"},
                    FloatCase{-0.0, "-0"}, FloatCase{std::numeric_limits<double>::quiet_NaN(), "null"},
                    FloatCase{-std::numeric_limits<double>::infinity(), "null"}),
    [](const auto& info) { return param_names::number(info.param.value); });

TEST(JsonWrite, RefusesInvalidUtf8InsteadOfAlteringIt) {
    // Each sample is ill-formed UTF-8 in a different way. Each must be refused both nested in an
    // array, where the message must mention UTF-8, and as an object key.
    for (const char* bad : {"a\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"}) {
        auto as_value = write_json(Json{{"k", Json::array({bad})}});
        ASSERT_FALSE(as_value.has_value()) << *as_value;
        EXPECT_NE(as_value.error().message.find("UTF-8"), std::string::npos) << as_value.error().message;
        EXPECT_FALSE(write_json(Json{{bad, 1}}).has_value());
    }
}

TEST(JsonWrite, RefusesValuesWithoutJsonText) {
    // Binary data and a discarded value have no JSON text, so both are refused, the second even
    // when nested in an object.
    EXPECT_FALSE(write_json(Json::binary({1, 2})).has_value());
    EXPECT_FALSE(write_json(Json{{"a", Json(Json::value_t::discarded)}}).has_value());
}

TEST(JsonWrite, ReadThenWriteSortsAndCompacts) {
    auto value = support::read_json(" { \"b\" : [ 1 , 2.5 ] , \"a\" : \"\\u00e9\\u2028\" } ");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(written(*value), "{\"a\":\"\xC3\xA9\xE2\x80\xA8\",\"b\":[1,2.5]}");
}

}  // namespace
