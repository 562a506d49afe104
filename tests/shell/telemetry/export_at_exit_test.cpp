// A program whose trace export is still waiting on a collector that never
// answers when the provider's shutdown gives up ends with its own status,
// without the exit handlers that would tear HTTP and TLS down beneath the
// exporter's thread.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/child_process.hpp"
#include "shell/telemetry/loopback_collector.hpp"
#include "testing/locations.hpp"
#include "testing/tls/test_pki.hpp"

namespace {

using namespace std::chrono_literals;

TEST(ExportAtExit, AnExportPastTheShutdownBoundKeepsTheExitHandlersFromRunning) {
    testing_tls::TempDir dir;
    telemetry_test::SilentCollector silent;
    // Over TLS, which the exporter's thread is then setting up.
    const std::string collector = "https" + silent.url("/v1/traces").substr(std::string("http").size());
    fwtest::ChildProcess run({test_locations::export_at_exit(), collector}, {}, dir.path().string());
    ASSERT_TRUE(run.started());
    const auto status = run.wait_exit(30s);
    EXPECT_EQ(run.pending_output(), "the batch span processor did not finish within 100 ms\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
