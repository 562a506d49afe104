// Callers that come while a result is being worked out share that work and
// its one result; each is answered once, and the next caller starts afresh.

#include "support/single_flight.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Flight = support::SingleFlight<int>;

// Answers as they arrive: "<caller>=<result>".
struct Answers {
    std::vector<std::string> seen;
    Flight::Answer of(const std::string& caller) {
        return [this, caller](const int& result) { seen.push_back(caller + "=" + std::to_string(result)); };
    }
};

TEST(SingleFlight, CallersThatJoinAreAnsweredOnceWithTheLeadersResult) {
    Flight flight;
    Answers answers;
    auto lead = flight.join(answers.of("first"));
    ASSERT_TRUE(lead.has_value());
    EXPECT_FALSE(flight.join(answers.of("second")).has_value());
    EXPECT_FALSE(Flight(flight).join(answers.of("copy")).has_value()) << "a copy started a flight of its own";
    EXPECT_TRUE(answers.seen.empty());

    lead->land(7);
    lead->land(8);
    EXPECT_EQ(answers.seen, (std::vector<std::string>{"first=7", "second=7", "copy=7"}));

    // Landed: the next caller leads a new flight, which answers only it.
    auto next = flight.join(answers.of("later"));
    ASSERT_TRUE(next.has_value());
    next->land(9);
    EXPECT_EQ(answers.seen.back(), "later=9");
    EXPECT_EQ(answers.seen.size(), 4u);
}

TEST(SingleFlight, AnAbandonedLeadDropsItsCallersUnansweredAndEndsTheFlight) {
    Flight flight;
    Answers answers;
    auto held = std::make_shared<int>(0);
    {
        auto lead = flight.join(answers.of("first"));
        ASSERT_TRUE(lead.has_value());
        EXPECT_FALSE(flight.join([held](const int&) {}).has_value());
    }
    EXPECT_TRUE(answers.seen.empty());
    EXPECT_EQ(held.use_count(), 1) << "the dropped answer was kept";
    EXPECT_TRUE(flight.join(answers.of("after")).has_value());
}

TEST(SingleFlight, AnAnswerMayStartTheNextFlight) {
    Flight flight;
    std::optional<Flight::Lead> next;
    auto lead = flight.join([&](const int&) {
        if (auto joined = flight.join([](const int&) {})) next.emplace(std::move(*joined));
    });
    ASSERT_TRUE(lead.has_value());
    lead->land(1);
    EXPECT_TRUE(next.has_value()) << "an answer joined the flight that had landed";
}

}  // namespace
