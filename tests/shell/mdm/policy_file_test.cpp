/*
 * Tests PolicyFileSource, which reads a JSON policy file once when it is constructed and answers
 * lookups from the top-level string members. It also tests system_policy_source, which returns
 * such a source for the machine-wide file. Each test writes policy.json into its own temporary
 * folder. A file that cannot be parsed makes every value absent, and through init_mdm_policy it
 * leaves one warning naming the path and the parser's problem.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/mdm/mdm_policy.hpp"
#include "shell/mdm/policy_file.hpp"
#include "framework/headless/fake_services.hpp"
#include "support/log.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

namespace mdm = kestrelvane::shell::mdm;

class PolicyFile : public testing::Test {
protected:
    // Each call overwrites the same policy.json and returns its path. Binary mode writes the bytes
    // exactly as given.
    std::filesystem::path write(const std::string& text) {
        auto path = dir.path() / "policy.json";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    testing_tls::TempDir dir;
};

// Values come back untrimmed. An empty string counts as present, while an unknown name is absent.
TEST_F(PolicyFile, StringMembersAreTheValues) {
    mdm::PolicyFileSource source(write(R"({"UpdateMode": " Disabled ", "UpdateChannel": "beta", "PinnedVersion": ""})"));
    EXPECT_EQ(source.read("UpdateMode"), " Disabled ");
    EXPECT_EQ(source.read("UpdateChannel"), "beta");
    EXPECT_EQ(source.read("PinnedVersion"), "");
    EXPECT_EQ(source.read("Other"), std::nullopt);
}

// Numbers, arrays and null read as absent, so the policy built from them is the default one, as on
// an unmanaged machine.
TEST_F(PolicyFile, MembersOfOtherTypesAreAbsent) {
    auto path = write(R"({"UpdateMode": 0, "UpdateChannel": ["beta"], "PinnedVersion": null, "Extra": "x"})");
    mdm::PolicyFileSource source(path);
    EXPECT_EQ(source.read("UpdateMode"), std::nullopt);
    EXPECT_EQ(source.read("UpdateChannel"), std::nullopt);
    EXPECT_EQ(source.read("PinnedVersion"), std::nullopt);

    mdm::PolicyFileSource again(path);
    EXPECT_EQ(mdm::init_mdm_policy(again), mdm::MdmPolicy{});
}

TEST_F(PolicyFile, AMissingOrMalformedFileMakesEveryValueAbsent) {
    // The cases are a truncated object, an array, a bare string, trailing text after the object,
    // and a byte order mark before it. Each makes every value absent, as does a missing file.
    for (auto text : {std::string("{\"UpdateMode\": \"disabled\""), std::string("[\"UpdateMode\"]"), std::string("\"x\""),
                      std::string("{\"UpdateMode\": \"disabled\"} trailing"), std::string("\xEF\xBB\xBF{}")}) {
        mdm::PolicyFileSource source(write(text));
        EXPECT_EQ(source.read("UpdateMode"), std::nullopt) << text;
    }
    mdm::PolicyFileSource missing(dir.path() / "absent.json");
    EXPECT_EQ(missing.read("UpdateMode"), std::nullopt);
}

TEST_F(PolicyFile, AMalformedFileIsLoggedOnceAtWarnAndAMissingOneIsNot) {
    struct Case {
        std::string text;
        std::string problem;  // after "ignoring the policy file <path>: "; empty for a missing file
    };
    const Case cases[] = {
        {"{\"UpdateMode\": \"disabled\",}", "syntax error while parsing object key - unexpected '}'; expected string literal"},
        {"{\"UpdateChannel\": \"beta\"", "syntax error while parsing object - unexpected end of input; expected '}'"},
        {"[\"UpdateMode\"]", "it does not hold a JSON object"},
        {"\xEF\xBB\xBF{}", "unexpected byte order mark"},
        {"", ""},
    };
    for (const auto& c : cases) {
        auto log = std::make_shared<framework::headless::CapturingLogger>();
        support::log::install(log);
        // An empty problem marks the missing-file case, which uses a path inside a folder that
        // does not exist. A fresh logger per case means each case's lines are counted alone.
        const auto path = c.problem.empty() ? dir.path() / "absent" / "policy.json" : write(c.text);
        mdm::PolicyFileSource source(path);
        const auto policy = mdm::init_mdm_policy(source);
        support::log::install(nullptr);

        EXPECT_EQ(policy, mdm::MdmPolicy{}) << c.text;
        auto lines = log->lines();
        if (c.problem.empty()) {
            EXPECT_TRUE(lines.empty()) << "a missing file is not worth a record";
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0].level, support::log::Level::Warn);
        EXPECT_EQ(lines[0].target, "kestrelvane_desktop_lib::shell::mdm");
        // The message is the fixed prefix with the path, followed by the parser's own wording of
        // the problem.
        EXPECT_TRUE(lines[0].message.starts_with("ignoring the policy file " + path.string() + ": ")) << lines[0].message;
        EXPECT_NE(lines[0].message.find(c.problem), std::string::npos) << lines[0].message;
    }
}

// The source keeps all 5000 trailing spaces. Trimming happens only when the policy is read, which
// yields 24.1.0.
TEST_F(PolicyFile, ALongValueIsReadWhole) {
    const std::string pin = "24.1.0" + std::string(5000, ' ');
    mdm::PolicyFileSource source(write(R"({"PinnedVersion": ")" + pin + "\"}"));
    EXPECT_EQ(source.read("PinnedVersion"), pin);
    auto policy = mdm::init_mdm_policy(source);
    ASSERT_NE(policy.pinned_version.pinned(), nullptr);
    EXPECT_EQ(*policy.pinned_version.pinned(), (support::Version{24, 1, 0}));
}

// The file is read at construction, so rewriting it afterwards does not change the answers.
TEST_F(PolicyFile, IsReadOnceSoLaterChangesWaitForTheNextStart) {
    auto path = write(R"({"UpdateMode": "manual"})");
    mdm::PolicyFileSource source(path);
    EXPECT_EQ(source.read("UpdateMode"), "manual");
    write(R"({"UpdateMode": "disabled"})");
    EXPECT_EQ(source.read("UpdateMode"), "manual");
}

TEST(SystemPolicySource, ReadsTheMachineFile) {
    EXPECT_EQ(mdm::POLICY_FILE, "/etc/kestrelvane/policy.json");
    auto source = mdm::system_policy_source();
    // The machine source must be a PolicyFileSource, not some other PolicyValueSource.
    ASSERT_NE(dynamic_cast<mdm::PolicyFileSource*>(source.get()), nullptr);
}

}  // namespace
