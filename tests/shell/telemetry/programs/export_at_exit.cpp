// The shell's trace set-up exporting to a collector that never answers: the
// program records a span, shuts the trace provider down with a bound shorter
// than the export's, prints the outcome and ends the way the desktop program
// ends. Argument: the collector's address. The exit handlers, when they run,
// say so.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "framework/process_end.hpp"
#include "telemetry/init_telemetry.hpp"
#include "telemetry/update_span.hpp"

namespace {

// Well short of the export's own bound (EXPORT_TIMEOUT).
constexpr std::chrono::milliseconds kShutdownLimit{100};

void say_exit_handlers_ran() {
    std::puts("the exit handlers ran");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: export_at_exit <collector url>\n", stderr);
        return 2;
    }
    namespace telemetry = kestrelvane::telemetry;
    telemetry::TelemetryOptions options;
    options.env = [collector = std::string(argv[1])](std::string_view name) -> std::optional<std::string> {
        if (name == "OTEL_EXPORTER_OTLP_ENDPOINT") return collector;
        return std::nullopt;
    };
    if (!telemetry::init_telemetry(options)) {
        std::fputs("no trace set-up\n", stderr);
        return 2;
    }
    telemetry::record_update_span("check", "failed", std::nullopt, false);
    const auto shut = telemetry::shutdown_trace_provider(telemetry::TRACE_PROVIDER, kShutdownLimit);
    std::puts(shut ? "shut down" : shut.error().message.c_str());
    std::fflush(stdout);
    std::atexit(say_exit_handlers_ran);
    framework::end_process(0);
}
