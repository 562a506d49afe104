/*
 * Tests ShellOpener::open_url by registering, under the machine's classes, a temporary URL scheme
 * whose open command starts the recording program with the URL as its argument. The fixture
 * extends RecordedStart, so the record shows exactly what the handler received. The other tests
 * check that text without a URL scheme is refused before it reaches the shell, and they check the
 * rules of begins_with_url_scheme.
 */
#include "os/win32/shell_opener.hpp"

#include <gtest/gtest.h>

#include "os/win32/handles.hpp"
#include "recorded_start.hpp"

namespace os::win32 {
namespace {

// A URL scheme whose handler is the recording program. Registered for the
// machine: Wine's class registry does not take in the user's own classes.
constexpr wchar_t kSchemeKey[] = L"Software\\Classes\\kv-opener-test";

class ShellOpenerTest : public kv_win32_test::RecordedStart {
protected:
    void SetUp() override {
        // Runs first so the record variables are set before anything can start the handler.
        // TearDown undoes both steps in reverse order.
        RecordedStart::SetUp();
        remove_scheme();
        // Both the program and %1 are quoted, so spaces in either stay within one argument.
        const std::wstring command = L"\"" + recorder().wstring() + L"\" \"%1\"";
        set_value(kSchemeKey, nullptr, L"URL:kv-opener-test");
        // An empty URL Protocol value marks the key as a URL scheme.
        set_value(kSchemeKey, L"URL Protocol", L"");
        set_value((std::wstring(kSchemeKey) + L"\\shell\\open\\command").c_str(), nullptr, command);
    }
    void TearDown() override {
        remove_scheme();
        RecordedStart::TearDown();
    }

    static void set_value(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
        const LSTATUS status =
            ::RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, name, REG_SZ, text.c_str(),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        ASSERT_EQ(status, ERROR_SUCCESS);
    }
    static void remove_scheme() { ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, kSchemeKey); }

    ShellOpener opener;
};

TEST_F(ShellOpenerTest, HandsTheUrlToTheSchemesHandler) {
    // The query, the percent escape and the fragment must all reach the handler unchanged, as one
    // argument.
    const std::string url = "kv-opener-test://open/chat?cid=42&x=a%20b#part";
    auto opened = opener.open_url(url);
    ASSERT_TRUE(opened) << opened.error().message;
    auto record = wait_for_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->args, (std::vector<std::string>{recorder().string(), url}));
}

TEST_F(ShellOpenerTest, AUrlWithoutAHandlerFails) {
    auto opened = opener.open_url("kv-no-handler-here:x");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().message.ends_with("(os error 1155)")) << opened.error().message;
}

TEST_F(ShellOpenerTest, TextThatIsNoUrlIsNeverHandedOn) {
    // Each of these would start a program if it were handed to the shell.
    const std::string recorder_path = recorder().string();
    // These are paths and bare program names, including a drive-relative path, a UNC path and a
    // colon with no scheme before it.
    for (const std::string& text : {recorder_path, std::string("kv_win32_record_arguments.exe"),
                                    std::string("kv_win32_record_arguments"), std::string(""),
                                    std::string("C:kv_win32_record_arguments.exe"),
                                    std::string("\\\\server\\share\\x.exe"), std::string(":x")}) {
        auto opened = opener.open_url(text);
        ASSERT_FALSE(opened) << text;
        EXPECT_EQ(opened.error().message, "only a URL can be opened");
    }
}

TEST(BeginsWithUrlScheme, AsTheUrlSyntaxHasIt) {
    struct Case {
        const char* text;
        bool url;
    };
    const Case cases[] = {
        {"https://example.com/", true}, {"mailto:a@b.c", true}, {"tel:+1", true},
        {"web+kv.x-y:z", true},         {"C:\\x", false},       {"c:/x", false},
        {"1http://x", false},           {"ht tp://x", false},   {"noscheme", false},
        {"", false},                    {":", false},           {"-x:y", false},
    };
    // A scheme starts with a letter, then has letters, digits, plus, hyphen or dot, then a colon.
    // A single letter before the colon, as in C:\x, is refused like a drive.
    for (const auto& c : cases) EXPECT_EQ(begins_with_url_scheme(c.text), c.url) << c.text;
}

}  // namespace
}  // namespace os::win32
