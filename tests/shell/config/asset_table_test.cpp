/*
 * Checks the embedded AssetTable against the fallback folder in the source tree: the key list,
 * byte-for-byte content, brotli storage with recorded sizes, and script digests recomputed from
 * the served bytes. Further tests cover how unknown keys and corrupt pages are rejected, and the
 * framework serving a page with the policy and digests. A parameterised table checks fixed texts
 * in each page, and a last test forbids inline script and style. Every lookup goes through
 * served(), which decompresses via get().
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/asset_table.hpp"
#include "config/build_settings.hpp"
#include "framework/ipc_script.hpp"
#include "framework/local_pages.hpp"
#include "support/base64.hpp"
#include "support/crypto_digest.hpp"
#include "testing/locations.hpp"
#include "testing/param_names.hpp"

namespace kestrelvane::config {
namespace {

// Reads the file's raw bytes from the fallback folder; if the file cannot be opened the result is
// empty text.
std::string source_file(const std::string& name) {
    std::ifstream in(std::string(test_locations::source_dir()) + "/fallback/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A missing key fails the test but still yields empty text, so the caller's comparison runs and
// reports too.
std::string served(const AssetTable& table, std::string_view key) {
    auto bytes = table.get(key);
    EXPECT_TRUE(bytes) << key;
    return bytes.value_or("");
}

// Builds a CSP hash source of the form 'sha256-<base64>'. A 32-byte digest is 44 base64
// characters, and with the eight-character prefix and the closing quote that gives the 53 checked
// below.
std::string csp_digest(std::string_view script) {
    auto digest = support::sha256(script);
    EXPECT_TRUE(digest);
    return "'sha256-" + support::base64_encode(std::span<const std::uint8_t>(*digest)) + "'";
}

// The keys come back sorted, so "/c…" comes before "/i…", "/o…" and "/s…".
TEST(AssetTable, ListsTheSixPagesInKeyOrder) {
    EXPECT_EQ(AssetTable::embedded().keys(),
              (std::vector<std::string>{"/capture-panel.css", "/capture-panel.html", "/capture-panel.js",
                                        "/index.html", "/offline.js", "/shell.css"}));
}

// What is served is the file of the folder, byte for byte; only the origin
// placeholder of offline.js is filled in at build time.
TEST(AssetTable, ServesTheFolderFiles) {
    const auto table = AssetTable::embedded();
    for (auto name : {"index.html", "shell.css", "capture-panel.html", "capture-panel.css", "capture-panel.js"}) {
        EXPECT_EQ(served(table, std::string("/") + name), source_file(name)) << name;
    }
    std::string offline = source_file("offline.js");
    const std::string placeholder = "@KV_APP_ORIGIN@";
    auto at = offline.find(placeholder);
    ASSERT_NE(at, std::string::npos);
    // Only the first occurrence of the placeholder is replaced, so the expectation assumes the
    // built file fills exactly one.
    offline.replace(at, placeholder.size(), APP_ORIGIN);
    EXPECT_EQ(served(table, "/offline.js"), offline);
}

TEST(AssetTable, StoresThePagesCompressed) {
    const auto table = AssetTable::embedded();
    for (const auto& [key, page] : table.pages()) {
        // Each stored stream must be shorter than the page it holds, and decompressing it must
        // give exactly the recorded size.
        EXPECT_LT(page.brotli.size(), page.size) << key;
        EXPECT_EQ(served(table, key).size(), page.size) << key;
    }
}

// The digests are recomputed here from the bytes actually served.
TEST(AssetTable, ScriptDigestsMatchTheServedScripts) {
    const auto table = AssetTable::embedded();
    // Order matters: the offline.js digest comes first, then the capture-panel.js digest.
    const std::vector<std::string> expected = {csp_digest(served(table, "/offline.js")),
                                               csp_digest(served(table, "/capture-panel.js"))};
    EXPECT_EQ(table.script_digests(), expected);
    for (const auto& digest : table.script_digests()) EXPECT_EQ(digest.size(), 53u) << digest;
}

TEST(AssetTable, EveryPageGetsTheTwoScriptDigests) {
    const auto table = AssetTable::embedded();
    for (auto key : {"/index.html", "/capture-panel.html", "/unknown.html"}) {
        // In the embedded table every key, listed or not, gets just the two script digests.
        EXPECT_EQ(table.csp_digests(key), table.script_digests()) << key;
    }
}

TEST(AssetTable, PageDigestsFollowTheScriptDigests) {
    // The arguments are pages, script digests and per-page digests. A listed page gets the script
    // digests followed by its own, and any other key gets only the script digests.
    AssetTable table({}, {"'sha256-a'", "'sha256-b'"}, {{"/p.html", {"'sha256-c'"}}});
    EXPECT_EQ(table.csp_digests("/p.html"), (std::vector<std::string>{"'sha256-a'", "'sha256-b'", "'sha256-c'"}));
    EXPECT_EQ(table.csp_digests("/q.html"), (std::vector<std::string>{"'sha256-a'", "'sha256-b'"}));
}

TEST(AssetTable, UnknownKeysAndCorruptPagesYieldNothing) {
    const auto table = AssetTable::embedded();
    // Lookups are exact: a missing leading slash, different letter case, the bare root, a parent
    // step or an unlisted file all yield nothing.
    for (auto key : {"", "/", "index.html", "/INDEX.html", "/browser_only_routes.json", "/../index.html"}) {
        EXPECT_FALSE(table.get(key)) << key;
    }
    static const std::uint8_t garbage[] = {0xff, 0x00, 0x13, 0x37};
    const auto good = AssetTable::embedded().pages().at("/shell.css");
    // "/bad.css" holds four bytes that are not a valid brotli stream. "/short.css" is a valid
    // stream announced one byte longer than it decodes to. Both must be rejected.
    AssetTable broken({{"/bad.css", AssetTable::Page{std::span<const std::uint8_t>(garbage), 10}},
                       {"/short.css", AssetTable::Page{good.brotli, good.size + 1}}},
                      {}, {});
    EXPECT_FALSE(broken.get("/bad.css"));
    EXPECT_FALSE(broken.get("/short.css"));
}

TEST(BrotliDecompress, RefusesAStreamLongerThanAnnounced) {
    const auto good = AssetTable::embedded().pages().at("/shell.css");
    // Announcing one byte fewer than the stream holds fails, while the exact size succeeds, so the
    // size is enforced in both directions.
    EXPECT_FALSE(brotli_decompress(good.brotli, good.size - 1));
    EXPECT_TRUE(brotli_decompress(good.brotli, good.size));
}

// Through the framework's local-page protocol: the policy with both digests.
TEST(AssetTable, FrameworkServesPagesWithThePolicyAndDigests) {
    const auto table = AssetTable::embedded();
    // Serves index.html through the framework's local-page URL with the compiled policy. The
    // response header must carry both script digests and the ipc connect-src source.
    auto response = framework::serve_local_page(&table, CONTENT_SECURITY_POLICY,
                                                framework::local_page_url("index.html"));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.body, served(table, "/index.html"));
    const auto& policy = response.headers.at("Content-Security-Policy");
    for (const auto& digest : table.script_digests()) EXPECT_NE(policy.find(digest), std::string::npos) << policy;
    EXPECT_NE(policy.find("connect-src 'self' ipc: http://ipc.localhost"), std::string::npos) << policy;
}

struct TextCase {
    std::string key;
    std::string text;
};

// Lets a failing case print as key and text instead of raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.key << ": " << c.text; }

class PageText : public ::testing::TestWithParam<TextCase> {};

TEST_P(PageText, IsServed) {
    const auto table = AssetTable::embedded();
    EXPECT_NE(served(table, GetParam().key).find(GetParam().text), std::string::npos);
}

// The page global prefixed with "window.", which offline.js and capture-panel.js must both
// reference.
const std::string kInvokeGlobal = "window." + std::string(framework::kPageGlobal);

// Each case is named from the key without its leading slash plus the expected text, passed through
// param_names::readable.
INSTANTIATE_TEST_SUITE_P(Pages, PageText, ::testing::Values(
    TextCase{"/index.html", R"(<html lang="en">)"},
    TextCase{"/index.html", R"(<meta charset="utf-8">)"},
    TextCase{"/index.html", R"(content="width=device-width, initial-scale=1")"},
    TextCase{"/index.html", "<title>Kestrelvane</title>"},
    TextCase{"/index.html", R"(aria-live="polite")"},
    TextCase{"/index.html", R"(<h1 id="title">Connecting to Kestrelvane</h1>)"},
    TextCase{"/index.html", R"(id="message" class="muted">Checking your connection.</p>)"},
    TextCase{"/index.html", R"(<button id="retry" type="button" class="primary">Try again</button>)"},
    TextCase{"/index.html", R"(<button id="reader" type="button" class="secondary">Open offline reader</button>)"},
    TextCase{"/index.html", "Offline, you can read history you synced earlier and write drafts. New asks need a connection."},
    TextCase{"/offline.js", "const RETRY_MS = 15000;"},
    TextCase{"/offline.js", "const APP_ORIGIN = \"" + std::string(APP_ORIGIN) + "\";"},
    TextCase{"/offline.js", "\"missing element #\""},
    TextCase{"/offline.js", "\"shell bridge unavailable\""},
    TextCase{"/offline.js", "\"You are offline\""},
    TextCase{"/offline.js", "\"Kestrelvane could not be reached. We will keep trying.\""},
    TextCase{"/offline.js", "invoke(\"retry_connect\")"},
    TextCase{"/offline.js", "APP_ORIGIN + \"/offline\""},
    TextCase{"/offline.js", kInvokeGlobal},
    TextCase{"/capture-panel.html", "<title>Kestrelvane Capture</title>"},
    TextCase{"/capture-panel.html", R"(<header id="drag")"},
    TextCase{"/capture-panel.html", R"(<time id="elapsed" class="elapsed" aria-hidden="true">00:00:00</time>)"},
    TextCase{"/capture-panel.html", R"(id="close" type="button" class="close" aria-label="Hide capture panel">x</button>)"},
    TextCase{"/capture-panel.html", R"(<button id="stop" type="button" class="primary">Stop</button>)"},
    TextCase{"/capture-panel.html", "Capture runs only after you consent. Stop ends the session."},
    TextCase{"/capture-panel.js", "\"capture_panel_stop\""},
    TextCase{"/capture-panel.js", "\"hide_capture_panel\""},
    TextCase{"/capture-panel.js", "\"plugin:window|start_dragging\""},
    TextCase{"/capture-panel.js", "const REFRESH_MS = 1000;"},
    TextCase{"/capture-panel.js", kInvokeGlobal},
    TextCase{"/shell.css", "--accent: #0e6e6e;"},
    TextCase{"/shell.css", "--accent: #5eead0;"},
    TextCase{"/shell.css", "font-family: 'IBM Plex Sans', system-ui, -apple-system, 'Segoe UI', sans-serif;"},
    TextCase{"/shell.css", "width: min(440px, 92vw);"},
    TextCase{"/capture-panel.css", "background: #e5450f;"},
    TextCase{"/capture-panel.css", "font-family: 'IBM Plex Mono', ui-monospace, monospace;"}),
    [](const auto& info) { return param_names::readable(info.param.key.substr(1) + " " + info.param.text); });

// The pages load their scripts and styles from the folder; the policy allows
// no inline script or style.
TEST(AssetTable, PagesHoldNoInlineScriptOrStyle) {
    const auto table = AssetTable::embedded();
    for (auto key : {"/index.html", "/capture-panel.html"}) {
        const std::string page = served(table, key);
        // "<style" catches style elements and "style=" catches style attributes.
        EXPECT_EQ(page.find("<style"), std::string::npos) << key;
        EXPECT_EQ(page.find("style="), std::string::npos) << key;
        // The pattern matches whitespace, then "on", lowercase letters, optional spaces and "=",
        // which is an inline event-handler attribute.
        EXPECT_FALSE(std::regex_search(page, std::regex(R"(\son[a-z]+\s*=)"))) << key;  // onclick= and the like
        // Every "<script" must start the 13 characters <script src=", so each script is loaded
        // from a file and none is written inline.
        for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) {
            EXPECT_EQ(page.compare(at, 13, "<script src=\""), 0) << key;
        }
    }
}

}  // namespace
}  // namespace kestrelvane::config
