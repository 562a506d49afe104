#pragma once

// The process-wide tracer provider and text-map propagator. Until something
// is installed they are the provider that records nothing and the propagator
// that does nothing; installing nullptr puts those back (tests).

#include <memory>

#include "telemetry/propagator.hpp"
#include "telemetry/tracer_provider.hpp"

namespace kestrelvane::telemetry {

std::shared_ptr<TracerProvider> tracer_provider();
void set_tracer_provider(std::shared_ptr<TracerProvider> provider);

std::shared_ptr<const TextMapPropagator> text_map_propagator();
void set_text_map_propagator(std::shared_ptr<const TextMapPropagator> propagator);

}  // namespace kestrelvane::telemetry
