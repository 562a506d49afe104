/*
 * Holds the process-wide tracer provider and propagator in atomic shared pointers inside one heap
 * object that is created on first use. Readers load a shared_ptr copy, so a provider that has been
 * replaced stays alive while any caller still holds it. The setters treat nullptr as a request to
 * store the no-op objects again.
 */
#include "telemetry/global.hpp"

#include <atomic>

namespace kestrelvane::telemetry {
namespace {

// Never destroyed: threads still recording at exit must find them alive.
struct Globals {
    const std::shared_ptr<TracerProvider> noop_provider = std::make_shared<TracerProvider>();
    const std::shared_ptr<const TextMapPropagator> noop_propagator = std::make_shared<NoopPropagator>();
    std::atomic<std::shared_ptr<TracerProvider>> provider{noop_provider};
    std::atomic<std::shared_ptr<const TextMapPropagator>> propagator{noop_propagator};
};

Globals& globals() {
    // Created with new and never deleted, so no destructor runs at exit. Initialising the
    // function-local static is thread-safe, so the first concurrent callers all get the same
    // object.
    static Globals* instance = new Globals;
    return *instance;
}

}  // namespace

std::shared_ptr<TracerProvider> tracer_provider() { return globals().provider.load(); }

void set_tracer_provider(std::shared_ptr<TracerProvider> provider) {
    auto& g = globals();
    g.provider.store(provider ? std::move(provider) : g.noop_provider);
}

std::shared_ptr<const TextMapPropagator> text_map_propagator() { return globals().propagator.load(); }

void set_text_map_propagator(std::shared_ptr<const TextMapPropagator> propagator) {
    auto& g = globals();
    g.propagator.store(propagator ? std::move(propagator) : g.noop_propagator);
}

}  // namespace kestrelvane::telemetry
