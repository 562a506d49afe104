#include "framework/gtk/network_guard.hpp"

#include "framework/gtk/guard_store.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "testing/param_names.hpp"

namespace framework::gtk {
namespace {

struct Equivalent {
    const char* url;
    // nullopt when the URL must not be mapped at all.
    std::optional<std::string> local;
};

class LocalSchemeEquivalent : public testing::TestWithParam<Equivalent> {};

TEST_P(LocalSchemeEquivalent, KeepsPathAndQueryOfTheLocalHostOnly) {
    EXPECT_EQ(local_scheme_equivalent(GetParam().url), GetParam().local) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LocalSchemeEquivalent,
    testing::Values(Equivalent{"http://app.localhost/index.html", "app://localhost/index.html"},
                    Equivalent{"https://app.localhost:8443/a/b.html?x=1#part", "app://localhost/a/b.html?x=1"},
                    Equivalent{"http://APP.LocalHost", "app://localhost/"},
                    Equivalent{"http://user@app.localhost/p", "app://localhost/p"},
                    Equivalent{"http://ipc.localhost/x", std::nullopt},
                    Equivalent{"http://app.localhost.example.com/", std::nullopt},
                    Equivalent{"https://example.com/?next=http://app.localhost/", std::nullopt},
                    Equivalent{"app://localhost/index.html", std::nullopt}, Equivalent{"not a url", std::nullopt}),
    param_names::by<&Equivalent::url>);

// The content blocker reads these rules; std::regex stands in for its
// (case-insensitive) matcher here.
bool blocked(const std::string& url) {
    // The rules are parsed afresh on each call; only rules whose action type is block count, and
    // each url-filter is searched anywhere in the URL, ignoring case.
    auto rules = nlohmann::json::parse(network_guard_rules());
    for (const auto& rule : rules) {
        if (rule["action"]["type"] != "block") continue;
        std::regex filter(rule["trigger"]["url-filter"].get<std::string>(), std::regex::icase);
        if (std::regex_search(url, filter)) return true;
    }
    return false;
}

// Both schemes, any port, an upper-case host and user info must all hit a block rule, for
// app.localhost and for ipc.localhost alike.
TEST(NetworkGuardRules, BlockTheLocalHostsOverHttpOnAnyPort) {
    for (const char* url : {"http://app.localhost/", "https://app.localhost/x.js", "http://app.localhost:8080/",
                            "https://APP.LOCALHOST:1/", "http://user:pw@app.localhost:9/x", "http://ipc.localhost/cmd",
                            "https://ipc.localhost:4443/cmd"}) {
        EXPECT_TRUE(blocked(url)) << url;
    }
}

// The filters must let through a longer host, a host with more labels after localhost, the name in
// a path or query, plain localhost on a port, and the app scheme.
TEST(NetworkGuardRules, LeaveOtherAddressesAlone) {
    for (const char* url : {"app://localhost/index.html", "http://myapp.localhost/",
                            "http://app.localhost.example.com/", "https://example.com/?next=http://app.localhost/",
                            "https://example.com/app.localhost/", "http://localhost:8080/"}) {
        EXPECT_FALSE(blocked(url)) << url;
    }
}

TEST(NetworkGuardRules, AreBlockRulesOnly) {
    auto rules = nlohmann::json::parse(network_guard_rules());
    ASSERT_TRUE(rules.is_array());
    // Exactly four rules, and each action must equal {type: block} with no other field.
    EXPECT_EQ(rules.size(), 4u);
    for (const auto& rule : rules) EXPECT_EQ(rule["action"], (nlohmann::json{{"type", "block"}}));
}

}  // namespace
}  // namespace framework::gtk

namespace framework::gtk {
namespace {

// The stored list is named after the digest of exactly these rules.
TEST(GuardIdentifier, IsTheRulesSha256InLowerCaseHex) {
    EXPECT_EQ(guard_identifier("abc"),
              "local-host-guard-ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // One trailing space changes the identifier, so any byte change to the rules gives the stored
    // list a new name.
    EXPECT_NE(guard_identifier(network_guard_rules()), guard_identifier(network_guard_rules() + " "));
}

}  // namespace
}  // namespace framework::gtk
