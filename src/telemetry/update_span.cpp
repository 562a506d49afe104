/*
 * Records one span per update outcome through the tracer scoped by TRACE_SERVICE_NAME. If the
 * sampler drops the trace, the attribute calls and `end` do nothing.
 */
#include "telemetry/update_span.hpp"

#include <chrono>

#include "telemetry/global.hpp"
#include "telemetry/telemetry_settings.hpp"

namespace kestrelvane::telemetry {

void record_update_span(std::string_view stage, std::string_view result, std::optional<std::string_view> to_version,
                        bool required) {
    const Tracer tracer = tracer_provider()->get_tracer(TRACE_SERVICE_NAME);
    Span span = tracer.start_span("desktop.update");
    span.set_attribute("update.stage", stage);
    span.set_attribute("update.result", result);
    span.set_attribute("update.required", required);
    // The running app's version comes from the build settings, not from the caller.
    span.set_attribute("update.from_version", APP_VERSION);
    if (to_version) span.set_attribute("update.to_version", *to_version);
    // Ending here leaves the destructor with nothing to send.
    span.end(std::chrono::system_clock::now());
}

}  // namespace kestrelvane::telemetry
