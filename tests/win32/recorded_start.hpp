/*
 * Base fixture for tests that start the recording helper. SetUp makes a per-test record file path
 * and a named event, then exports both through KV_RECORD_FILE and KV_RECORD_EVENT so that any
 * recorder started afterwards inherits them. wait_for_record blocks on the event and parses the
 * file, and TearDown clears the variables and deletes the file. A subclass that overrides SetUp
 * must call this one before it starts any recorder.
 */
#pragma once

// Starts of the recording helper program (programs/record_arguments.cpp): a
// fresh record file and event per test, and the record read back.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "child_process.hpp"
#include "os/win32/handles.hpp"

namespace kv_win32_test {

struct StartRecord {
    std::vector<std::string> args;
    std::string cwd;
};

class RecordedStart : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // tests within one program apart. For example, the third test in process 4120 gets the tag
        // 4120-3.
        static std::atomic<int> counter{0};
        const std::wstring tag = std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
        record_file_ = std::filesystem::temp_directory_path() / (L"kv-record-" + tag + L".json");
        event_name_ = L"Local\\kv-record-" + tag;
        // The event is manual-reset and starts unset, so once the recorder sets it, it stays set.
        // A record written before wait_for_record begins waiting is therefore not missed.
        event_.reset(::CreateEventW(nullptr, TRUE, FALSE, event_name_.c_str()));
        ASSERT_TRUE(event_);
        ASSERT_TRUE(::SetEnvironmentVariableW(L"KV_RECORD_FILE", record_file_.c_str()));
        ASSERT_TRUE(::SetEnvironmentVariableW(L"KV_RECORD_EVENT", event_name_.c_str()));
    }
    void TearDown() override {
        ::SetEnvironmentVariableW(L"KV_RECORD_FILE", nullptr);
        ::SetEnvironmentVariableW(L"KV_RECORD_EVENT", nullptr);
        std::error_code ignored;
        std::filesystem::remove(record_file_, ignored);
    }

    static std::filesystem::path recorder() { return helper_program(L"kv_win32_record_arguments.exe"); }

    // Waits, bounded, for a recorder to have written its record, and reads it.
    std::optional<StartRecord> wait_for_record() {
        // The limit's count is passed as the wait in milliseconds. A timeout and a failed wait are
        // treated alike.
        if (::WaitForSingleObject(event_.get(), static_cast<DWORD>(kChildLimit.count())) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "no record in time";
            return std::nullopt;
        }
        std::ifstream in(record_file_, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Parsing without exceptions turns a half-written or garbled file into a discarded value,
        // which is reported with its text instead of thrown.
        auto json = nlohmann::json::parse(text.str(), nullptr, false);
        if (json.is_discarded()) {
            ADD_FAILURE() << "unreadable record: " << text.str();
            return std::nullopt;
        }
        return StartRecord{json.at("args").get<std::vector<std::string>>(), json.at("cwd").get<std::string>()};
    }

private:
    std::filesystem::path record_file_;
    std::wstring event_name_;
    os::win32::UniqueHandle event_;
};

// Arguments that only survive a start when quoted right.
inline const std::vector<std::string>& tricky_arguments() {
    // Covers command-line quoting edge cases: empty arguments (one of them last), embedded
    // whitespace, lone and inner quotes, and runs of backslashes at the end or before a quote.
    static const std::vector<std::string> arguments{
        "plain",
        "",
        "two words",
        "tab\there",
        "new\nline",
        "\"",
        "quote\"inside",
        "\"quoted\"",
        "trailing\\",
        "trailing space \\",
        "trailing backslashes\\\\",
        "\\\\server\\share\\",
        "C:\\Program Files\\App\\",
        "backslash before quote\\\"x",
        "a\\\\\"b",
        "\\\"",
        "--flag=value with spaces",
        "%PATH% & | < > ^",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x8E\x89",
        "",
    };
    return arguments;
}

}  // namespace kv_win32_test
