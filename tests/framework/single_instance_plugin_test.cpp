// The single-instance plug-in in headless apps of one process: a start
// whose running instance does not take it in time, or that is longer than
// the instance reads, says so and ends with status 1; once the running app
// has begun to end, a start runs instead.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framework/app.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/single_instance_plugin.hpp"
#include "os/process.hpp"
#include "os/second_start_message.hpp"
#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

using namespace std::chrono_literals;

// Short hand-over bounds, passed to every plug-in that Start builds, so that later starts facing a
// loop that never turns give up quickly.
constexpr os::HandOverBounds kQuick{.start = 600ms, .take = 300ms};

// Builds one app with the single-instance plug-in on a headless backend of its own. It records
// what the plug-in's two callbacks report. The lambdas capture this, so a Start must stay where it
// was built; a copy's callbacks would still write into the original.
struct Start {
    std::shared_ptr<framework::headless::HeadlessBackend> backend =
        std::make_shared<framework::headless::HeadlessBackend>();
    std::optional<int> ended_with;  // set when the plug-in ended this start
    // One argument list for each later start that the plug-in delivered to this app, appended by
    // the first callback.
    std::vector<std::vector<std::string>> second_starts;
    // Stays empty when the build fails; the expectation in the constructor reports why.
    std::optional<framework::App> app;

    explicit Start(std::vector<std::string> arguments) {
        framework::AppContext context;
        // The product name is the "Probe" that appears in the messages the tests expect.
        context.identifier = "test.single-instance.plugin";
        context.product_name = "Probe";
        framework::Builder builder;
        builder.arguments(std::move(arguments))
            .plugin(std::make_shared<framework::SingleInstancePlugin>(
                [this](const framework::AppHandle&, const std::vector<std::string>& args, const std::string&) {
                    second_starts.push_back(args);
                },
                [this](int status) { ended_with = status; }, kQuick));
        auto built = builder.build(std::move(context), backend);
        EXPECT_TRUE(built.has_value()) << built.error().message;
        if (built) app.emplace(std::move(*built));
    }
};

// The first start, in a data folder of the test's own.
class SingleInstancePlugin : public testing::Test {
protected:
    testing_tls::TempDir data_;
    // Members are built in declaration order, so the temporary folder exists and XDG_DATA_HOME
    // points at it before the running app is built and claims its place there.
    testing_env::ScopedEnv data_home_{"XDG_DATA_HOME", data_.path().string()};
    Start running{{"/bin/probe"}};
};

TEST_F(SingleInstancePlugin, AStartTheRunningAppDoesNotTakeSaysSoAndEndsWithStatusOne) {
    ASSERT_FALSE(running.ended_with.has_value());
    running.app->start();

    // The running app's loop does not turn while the later starts wait.
    for (const auto& [arguments, text] :
         {std::pair{std::vector<std::string>{"/bin/probe"}, "the running Probe did not answer\n"},
          std::pair{std::vector<std::string>{"/bin/probe", "probe://open/x"},
                    "the running Probe did not answer; the link was not opened\n"},
          std::pair{std::vector<std::string>{"/bin/probe", "probe://open/x", "probe://open/y"},
                    "the running Probe did not answer; the links were not opened\n"}}) {
        // The plug-in reports while the later Start is being built, so stderr is captured around
        // the construction alone.
        testing::internal::CaptureStderr();
        Start later(arguments);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), text);
        EXPECT_EQ(later.ended_with, 1);
    }
    // Turning the running loop only after every later start has given up delivers anything they
    // still queued; the check that follows requires that nothing was.
    running.backend->run_pending();
    EXPECT_TRUE(running.second_starts.empty()) << "a start that was told otherwise reached the app";
}

TEST_F(SingleInstancePlugin, AStartLongerThanTheRunningAppReadsSaysSoAndEndsWithStatusOne) {
    ASSERT_FALSE(running.ended_with.has_value());
    running.app->start();

    // One 600,000-byte link fits by itself, but two of them, whether joined or as separate
    // arguments, go past the 1048576-byte limit, as does the roughly 1,100,000-byte program path.
    const std::string link = "probe://open/" + std::string(600'000, 'x');
    // The expected size depends on the working folder as well, so the encoding here uses the same
    // folder the later start runs in.
    const std::string cwd = os::current_directory().value_or("");
    struct Case {
        std::vector<std::string> arguments;
        std::string what, outcome;
    };
    for (const Case& c : {Case{{"/bin/" + std::string(1'100'000, 'p')}, "the command line is", ""},
                          Case{{"/bin/probe", link + link}, "the link is", "; it was not opened"},
                          Case{{"/bin/probe", link, link}, "the links are", "; they were not opened"}}) {
        // The expected byte count in the message is the encoded size of these arguments together
        // with this working folder.
        const std::size_t size = os::encode_second_start({c.arguments, cwd}).size();
        testing::internal::CaptureStderr();
        Start later(c.arguments);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.what + " too long to hand to the running Probe (" +
                                                              std::to_string(size) + " bytes, at most 1048576)" +
                                                              c.outcome + "\n");
        EXPECT_EQ(later.ended_with, 1) << c.what;
    }
    running.backend->run_pending();
    EXPECT_TRUE(running.second_starts.empty()) << "a start that was told otherwise reached the app";
}

TEST_F(SingleInstancePlugin, OnceTheRunningAppEndsAStartRunsInstead) {
    running.app->start();
    // Requests the end; run_pending then settles it, so exit_code is 0 while the App object still
    // exists.
    running.app->handle().exit(0);
    // The end is decided, the app not yet torn down.
    running.backend->run_pending();
    ASSERT_EQ(running.app->exit_code(), 0);

    // With the running app ending, this start must not be ended by the plug-in and runs as an
    // instance of its own.
    Start later({"/bin/probe", "probe://open/x"});
    EXPECT_FALSE(later.ended_with.has_value()) << "ended with " << *later.ended_with;
    // Tearing down the running app must not hand it the later start either.
    running.app.reset();
    EXPECT_TRUE(running.second_starts.empty());
}

}  // namespace
