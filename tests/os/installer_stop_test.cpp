// Work that is being abandoned stops waiting for the installer at once, and
// the installer, in its own session, goes on.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <string>

#include "os/installer.hpp"
#include "support/stop_scope.hpp"
#include "testing/tls/test_pki.hpp"
#include "testing/word_pipe.hpp"

namespace {

using namespace std::chrono_literals;

std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

TEST(RunInstallerStop, StopsWaitingAndLeavesTheInstallerRunning) {
    testing_tls::TempDir temp;
    testing_pipes::WordPipe said(temp.path() / "said");
    ASSERT_TRUE(said.ready());
    const auto release_path = temp.path() / "release";
    ASSERT_EQ(::mkfifo(release_path.c_str(), 0600), 0);

    auto installer = os::InstallerFile::create(temp.path(), "update-1.2.3");
    ASSERT_TRUE(installer);
    // The release pipe is open before it says so: the test may write to it at once.
    ASSERT_TRUE(installer->append("#!/bin/bash\nexec 3<> " + quoted(release_path) + "\necho started > " +
                                  quoted(said.path()) + "\nread -t 30 _ <&3\necho finished > " + quoted(said.path()) + "\n"));
    ASSERT_TRUE(installer->close());

    std::stop_source stop;
    auto ran = std::async(std::launch::async, [&] {
        support::StopScope scope(stop.get_token());
        return os::run_installer(*installer, {});
    });
    ASSERT_EQ(said.next_word(), "started\n");
    stop.request_stop();
    ASSERT_EQ(ran.wait_for(5s), std::future_status::ready) << "still waiting for the installer";
    const auto answer = ran.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message, "stopped waiting for the installer, which goes on");

    const int release = ::open(release_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(release, 0) << "the installer no longer runs";
    ASSERT_EQ(::write(release, "go\n", 3), 3);
    ::close(release);
    EXPECT_EQ(said.next_word(), "finished\n");
}

}  // namespace
