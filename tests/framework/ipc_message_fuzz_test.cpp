// Seeded fuzzing of the page's command message reader: generated messages,
// some far deeper than the reader accepts, and mangled copies of them. Run
// in the sanitizer build too, where a recursion too deep, an overflow or a
// read past the text is a failure of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/ipc_script.hpp"

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kMaxDepth = 127;  // of the whole message, as the JSON reader counts it

// Deepest nesting of arrays and objects, counted without recursing.
std::size_t nesting_of(const nlohmann::json& root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> pending{{&root, 0}};
    while (!pending.empty()) {
        auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured()) continue;
        deepest = std::max(deepest, depth + 1);
        for (const auto& child : *value) pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

class MessageFuzzer {
public:
    explicit MessageFuzzer(std::uint32_t seed) : random_(seed) {}

    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

    // Any bytes, NUL and ill-formed UTF-8 among them.
    std::string text(std::size_t max_length) {
        static constexpr std::string_view kPieces[] = {"a"sv, "Z"sv, " "sv, "\""sv, "\\"sv, "\\u00e9"sv, "\xc3\xa9"sv,
                                                       "\xf0\x9f\x98\x80"sv, "\xff"sv, "\0"sv, "["sv, "{"sv, "}"sv,
                                                       "]"sv, ":"sv, ","sv};
        std::string out;
        const std::size_t length = below(max_length + 1);
        for (std::size_t i = 0; i < length; ++i) out += kPieces[below(std::size(kPieces))];
        return out;
    }

    // A value whose own nesting is at most `depth`; built from the leaf up
    // so that even a deep one takes no recursion.
    nlohmann::json value(std::size_t depth) {
        nlohmann::json current = leaf();
        for (std::size_t level = 0; level < depth; ++level) {
            nlohmann::json container;
            if (below(2) == 0) {
                container = nlohmann::json::array();
                for (std::size_t i = below(3); i > 0; --i) container.push_back(leaf());
                container.push_back(std::move(current));
            } else {
                container = nlohmann::json::object();
                for (std::size_t i = below(3); i > 0; --i) container[valid_text(6)] = leaf();
                container[valid_text(6) + "!"] = std::move(current);
            }
            current = std::move(container);
        }
        return current;
    }

    // Flips, inserts, deletes, repeats or cuts bytes.
    std::string mangle(std::string text) {
        for (std::size_t edits = 1 + below(4); edits > 0; --edits) {
            const std::size_t at = text.empty() ? 0 : below(text.size());
            switch (below(6)) {
                case 0:
                    if (!text.empty()) text[at] = static_cast<char>(below(256));
                    break;
                case 1: text.insert(at, this->text(4)); break;
                case 2: text.erase(at, below(8)); break;
                case 3: text.insert(at, std::string(below(300), "[{"[below(2)])); break;
                case 4: text.insert(at, text.substr(at, below(32))); break;
                case 5: text.resize(at); break;
            }
        }
        return text;
    }

    // Well-formed UTF-8 only.
    std::string valid_text(std::size_t max_length) {
        static constexpr std::string_view kPieces[] = {"a", "Z", " ", "\"", "\\", "\xc3\xa9", "\xf0\x9f\x98\x80", "\n"};
        std::string out;
        for (std::size_t i = below(max_length + 1); i > 0; --i) out += kPieces[below(std::size(kPieces))];
        return out;
    }

private:
    nlohmann::json leaf() {
        switch (below(6)) {
            case 0: return nullptr;
            case 1: return below(2) == 0;
            case 2: return static_cast<std::int64_t>(below(2'000'000)) - 1'000'000;
            case 3: return static_cast<double>(below(1000)) / 7.0;
            case 4: return valid_text(12);
            default: return nlohmann::json::array();
        }
    }

    std::mt19937 random_;
};

struct Seeded {
    std::uint32_t seed;
    int rounds;
};

class IpcMessageFuzz : public testing::TestWithParam<Seeded> {};

TEST_P(IpcMessageFuzz, GeneratedMessagesReadBackExactlyOrAreRefusedForTheirDepth) {
    MessageFuzzer fuzz(GetParam().seed);
    for (int round = 0; round < GetParam().rounds; ++round) {
        nlohmann::json message{{"cmd", fuzz.valid_text(10)}, {"payload", fuzz.value(110 + fuzz.below(30))}};
        const std::size_t nesting = nesting_of(message);
        std::string text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        // Now and then far deeper than any value could be written out by
        // recursion: the payload wrapped in plain arrays.
        std::size_t wrapped = 0;
        if (fuzz.below(8) == 0) {
            wrapped = 1000 + fuzz.below(150'000);
            const auto payload = text.find(",\"payload\":") + 11;
            text.insert(text.size() - 1, std::string(wrapped, ']'));
            text.insert(payload, std::string(wrapped, '['));
        }

        auto request = framework::parse_ipc_message(text);
        if (nesting + wrapped > kMaxDepth) {
            ASSERT_FALSE(request.has_value()) << "seed " << GetParam().seed << " round " << round;
            EXPECT_EQ(request.error().message, "malformed command message: nesting deeper than 127 levels");
        } else {
            ASSERT_TRUE(request.has_value()) << "seed " << GetParam().seed << " round " << round << ": "
                                             << request.error().message;
            EXPECT_EQ(request->command, message["cmd"]);
            EXPECT_EQ(request->payload, message["payload"]);
        }
    }
}

TEST_P(IpcMessageFuzz, MangledMessagesAreReadWithinTheBoundOrRefused) {
    MessageFuzzer fuzz(GetParam().seed);
    int accepted = 0;
    for (int round = 0; round < GetParam().rounds; ++round) {
        nlohmann::json message{{"cmd", "cmd"}, {"payload", fuzz.value(fuzz.below(kMaxDepth + 20))}};
        const std::string text =
            fuzz.mangle(message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

        auto request = framework::parse_ipc_message(text);
        if (!request) {
            EXPECT_FALSE(request.error().message.empty());
            continue;
        }
        ++accepted;
        EXPECT_LE(nesting_of(request->payload) + 1, kMaxDepth) << "seed " << GetParam().seed << " round " << round;
        // What was read is a message in its own right and reads back the same.
        const std::string again = nlohmann::json{{"cmd", request->command}, {"payload", request->payload}}.dump();
        auto reread = framework::parse_ipc_message(again);
        ASSERT_TRUE(reread.has_value()) << again;
        EXPECT_EQ(reread->command, request->command);
        EXPECT_EQ(reread->payload, request->payload);
    }
    // Some mangled texts stay well-formed, so the accepting path was taken.
    EXPECT_GT(accepted, 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, IpcMessageFuzz,
                         testing::Values(Seeded{1, 400}, Seeded{20260118, 400}, Seeded{0xC0FFEE, 400}),
                         [](const testing::TestParamInfo<Seeded>& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
