// The bridge script's inserted values and its fatal invariants. What the
// script does in a page is checked in the real engine (tests/e2e/commands).

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/bridge_info.hpp"
#include "shell/bridge/bridge_script.hpp"

namespace kestrelvane::shell::bridge {
namespace {

// Plain substring test, used to look for fixed fragments in the generated script.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(BridgeScript, InsertsTheValuesAsJsonLiterals) {
    // The expected fragments show the origin inserted as a quoted JSON string and compared with
    // location.origin, while protocol and hostname are compared with fixed local values.
    const std::string script = bridge_init_script("https://app.example.test", "24.0.2");
    EXPECT_TRUE(contains(script, R"(location.origin !== "https://app.example.test")")) << script;
    EXPECT_TRUE(contains(script, R"(location.protocol !== "app:")")) << script;
    EXPECT_TRUE(contains(script, R"(location.hostname !== "app.localhost")")) << script;
    EXPECT_TRUE(contains(script, "bridgeVersion: 1,")) << script;
    EXPECT_TRUE(contains(script, R"(appVersion: "24.0.2",)")) << script;
    EXPECT_TRUE(contains(script, R"(Object.freeze(["tray","quick-ask-hotkey","notifications","autostart",)"
                                 R"("deep-link","offline-key","desktop-signin","open-external","capture-panel",)"
                                 R"("capture-consent","updater"]))"))
        << script;
    // The script text must keep this marker comment.
    EXPECT_TRUE(contains(script, "// detection is best effort")) << script;
}

TEST(BridgeScript, ValuesAreEscapedAndNeverReadAsMarkers) {
    // The quote and the backslash are escaped and the newline becomes \n. The "@VERSION@" inside
    // the origin must survive as written, so inserted values are not read again as placeholders.
    const std::string script = bridge_init_script("https://a\"b\\c@VERSION@", "1.0.0-x\n");
    EXPECT_TRUE(contains(script, R"("https://a\"b\\c@VERSION@")")) << script;
    EXPECT_TRUE(contains(script, R"(appVersion: "1.0.0-x\n",)")) << script;
}

TEST(BridgeScript, PureFunctionOfItsTexts) {
    // Equal inputs give identical text, and adding a port to the origin changes the text.
    EXPECT_EQ(bridge_init_script("https://h", "1.2.3"), bridge_init_script("https://h", "1.2.3"));
    EXPECT_NE(bridge_init_script("https://h", "1.2.3"), bridge_init_script("https://h:8443", "1.2.3"));
}

// A lone 0xff byte is not valid UTF-8, so the origin cannot be serialised. The process must exit
// with code 101 and an error matching "origin serializes".
TEST(BridgeScriptDeathTest, UnserialisableOriginStops) {
    EXPECT_EXIT(bridge_init_script("https://\xff", "1.0.0"), testing::ExitedWithCode(101), "origin serializes");
}

// A lone 0xc0 is likewise invalid UTF-8, and the process stops with the version message instead.
TEST(BridgeScriptDeathTest, UnserialisableVersionStops) {
    EXPECT_EXIT(bridge_init_script("https://h", "\xc0"), testing::ExitedWithCode(101), "version serializes");
}

}  // namespace
}  // namespace kestrelvane::shell::bridge
