/*
 * Checks how requests for the app's own pages are told apart from others and answered.
 * request_origin sorts a URL into Local or Remote, and is_local_page_request decides what is kept
 * from the network. serve_local_page looks a path up in an asset table, picks a MIME type from its
 * extension and adds the table's script digests to a page's Content-Security-Policy. The smaller
 * helpers for policies, MIME types and page URLs are checked on their own.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "framework/app_core.hpp"
#include "framework/local_pages.hpp"
#include "testing/param_names.hpp"

namespace {

// One URL and whether request_origin should class it as Local.
struct OriginCase {
    const char* url;
    bool local;
};

class RequestOriginTest : public testing::TestWithParam<OriginCase> {};

TEST_P(RequestOriginTest, DecidesLocalOrRemote) {
    auto origin = framework::detail::request_origin(GetParam().url);
    EXPECT_EQ(origin.kind == framework::RequestOrigin::Kind::Local, GetParam().local) << GetParam().url;
    // A remote origin keeps the URL exactly as given.
    if (!GetParam().local) {
        EXPECT_EQ(origin.url, GetParam().url);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Urls, RequestOriginTest,
    testing::Values(OriginCase{"app://localhost/index.html", true}, OriginCase{"app://localhost", true},
                    OriginCase{"http://app.localhost/index.html", true}, OriginCase{"https://app.localhost/x", true},
                    OriginCase{"http://app.localhost:8080/", true}, OriginCase{"http://ipc.localhost/", true},
                    OriginCase{"app://otherhost/index.html", false}, OriginCase{"app://localhost:81/x", false},
                    OriginCase{"http://localhost/", false}, OriginCase{"https://app.example.test/", false},
                    OriginCase{"http://app.localhost.evil.test/", false}, OriginCase{"ws://app.localhost/", false},
                    OriginCase{"", false}, OriginCase{"about:blank", false}),
    param_names::by<&OriginCase::url>);

TEST(LocalPages, ServesAFileWithItsTypeAndThePolicyWithDigests) {
    // Two assets plus two script digests that the table hands out for the policy.
    fwtest::MapAssets assets({{"/index.html", "<p>hi</p>"}, {"/app.js", "run()"}}, {"'sha256-a'", "'sha256-b'"});
    const std::string policy = "default-src 'self'; script-src 'self'; connect-src 'self' ipc: http://ipc.localhost";
    auto page = framework::serve_local_page(&assets, policy, "app://localhost/index.html");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.mime_type, "text/html");
    EXPECT_EQ(page.body, "<p>hi</p>");
    // The digests are appended to script-src only; default-src and connect-src are copied
    // unchanged.
    EXPECT_EQ(page.headers.at("Content-Security-Policy"),
              "default-src 'self'; script-src 'self' 'sha256-a' 'sha256-b'; connect-src 'self' ipc: http://ipc.localhost");

    auto script = framework::serve_local_page(&assets, policy, "app://localhost/app.js");
    EXPECT_EQ(script.status, 200);
    EXPECT_EQ(script.mime_type, "text/javascript");
    // Only the HTML page gets the policy header; a script file is served without one.
    EXPECT_FALSE(script.headers.contains("Content-Security-Policy"));
}

TEST(LocalPages, TheLocalHostOverHttpIsServedFromTheTableOnAnyPort) {
    fwtest::MapAssets assets({{"/index.html", "local"}}, {});
    // Port, https, query and fragment do not change which asset is served.
    for (const char* url : {"http://app.localhost/index.html", "https://app.localhost:8443/index.html",
                            "http://app.localhost:1/index.html?x=1#y"}) {
        auto page = framework::serve_local_page(&assets, "", url);
        EXPECT_EQ(page.status, 200) << url;
        EXPECT_EQ(page.body, "local") << url;
    }
    // A local URL whose path is not in the table gives 404, not 403.
    EXPECT_EQ(framework::serve_local_page(&assets, "", "http://app.localhost:8080/missing.html").status, 404);
}

TEST(LocalPages, RefusesWhatIsNotALocalPage) {
    fwtest::MapAssets assets({{"/index.html", "local"}}, {});
    // ipc.localhost is Local to request_origin but is still refused here with 403, like foreign
    // hosts, file URLs and text that is no URL.
    for (const char* url : {"https://app.example.test/index.html", "http://ipc.localhost/index.html",
                            "app://otherhost/index.html", "file:///index.html", "garbage"}) {
        EXPECT_EQ(framework::serve_local_page(&assets, "", url).status, 403) << url;
    }
}

TEST(LocalPages, EveryRequestForALocalHostIsKeptFromTheNetwork) {
    for (const char* url : {"app://localhost/x", "http://app.localhost:9999/", "https://app.localhost/",
                            "http://ipc.localhost:1234/"}) {
        EXPECT_TRUE(framework::is_local_page_request(url)) << url;
    }
    for (const char* url : {"https://app.example.test/", "http://localhost:8080/", "http://127.0.0.1/"}) {
        EXPECT_FALSE(framework::is_local_page_request(url)) << url;
    }
}

TEST(LocalPages, PolicyWithoutScriptSrcIsLeftAsIs) {
    // Spacing around ';' is normalised to '; ' even though nothing is added, since there is no
    // script-src directive to extend.
    EXPECT_EQ(framework::csp_with_script_sources("default-src 'self' ;img-src data:", {"'sha256-a'"}),
              "default-src 'self'; img-src data:");
    // The directive name is matched without regard to case and kept as written.
    EXPECT_EQ(framework::csp_with_script_sources("Script-Src 'self'", {"'a'", "'b'"}), "Script-Src 'self' 'a' 'b'");
}

TEST(LocalPages, MimeTypesFollowTheExtension) {
    // Extension matching ignores case.
    EXPECT_EQ(framework::mime_type_for_path("/a/b.CSS"), "text/css");
    EXPECT_EQ(framework::mime_type_for_path("/x.json"), "application/json");
    EXPECT_EQ(framework::mime_type_for_path("/x.png"), "image/png");
    // Only the last extension counts, and .gz is not known.
    EXPECT_EQ(framework::mime_type_for_path("/x.tar.gz"), "application/octet-stream");
    // A dot in a directory name is no extension.
    EXPECT_EQ(framework::mime_type_for_path("/dir.js/file"), "application/octet-stream");
}

TEST(LocalPages, LocalPageUrl) {
    EXPECT_EQ(framework::local_page_url("index.html"), "app://localhost/index.html");
    // A leading slash is not doubled.
    EXPECT_EQ(framework::local_page_url("/index.html"), "app://localhost/index.html");
}

}  // namespace
