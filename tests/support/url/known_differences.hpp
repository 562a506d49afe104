#pragma once

// The cases of the URL data that the system's ICU decides differently from the data because its
// Unicode tables are older (idna_known_differences.json, each group with its reason). Only those
// may differ: an unlisted difference fails, and so do a listed case that now matches the data, a
// listed case whose result changed, and a listed case the data does not hold.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "support/url/wpt_data.hpp"

namespace url_test {

using HostResult = std::optional<std::string>;  // nothing: refused

inline std::string describe_result(const HostResult& result) { return result ? *result : "refused"; }

class KnownDifferences {
public:
    // The listed cases of one data file, such as "toascii.json".
    explicit KnownDifferences(const std::string& data_file) : data_file_(data_file) {
        const auto listed = nlohmann::json::parse(
            read_text(std::string(test_locations::source_dir()) + "/tests/support/url/idna_known_differences.json"));
        for (const auto& group : listed.at("groups")) {
            const std::string reason = group.at("reason");
            EXPECT_FALSE(reason.empty()) << group.dump();
            EXPECT_FALSE(group.at("cases").empty()) << reason;
            for (const auto& entry : group.at("cases")) {
                if (entry.at("file") != data_file) continue;
                const auto& ours = entry.at("ours");
                const bool fresh =
                    cases_.emplace(entry.at("input"), ours.is_null() ? HostResult() : HostResult(ours.get<std::string>()))
                        .second;
                EXPECT_TRUE(fresh) << "listed twice: " << entry.dump();
            }
        }
    }

    std::size_t size() const { return cases_.size(); }

    void check(const std::string& input, const HostResult& expected, const HostResult& actual) {
        const auto listed = cases_.find(input);
        const std::string shown = nlohmann::json(input).dump();
        if (listed == cases_.end()) {
            EXPECT_EQ(actual, expected) << data_file_ << " " << shown << " gives " << describe_result(actual)
                                        << ", expected " << describe_result(expected);
            return;
        }
        seen_.insert(input);
        EXPECT_NE(actual, expected) << data_file_ << " " << shown << " is listed as a difference but now matches";
        EXPECT_EQ(actual, listed->second) << data_file_ << " " << shown << " is listed as giving "
                                          << describe_result(listed->second) << " but gives " << describe_result(actual);
    }

    // After every case of the file has been checked.
    void expect_all_seen() const {
        for (const auto& [input, ours] : cases_) {
            EXPECT_TRUE(seen_.contains(input)) << "listed difference is not in " << data_file_ << ": "
                                               << nlohmann::json(input).dump();
        }
    }

private:
    std::string data_file_;
    std::map<std::string, HostResult> cases_;
    std::set<std::string> seen_;
};

}  // namespace url_test
