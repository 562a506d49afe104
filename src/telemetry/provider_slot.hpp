#pragma once

// A set-once cell holding one handle to a tracer provider. The first set wins;
// reads never wait.

#include <atomic>
#include <memory>

#include "telemetry/tracer_provider.hpp"

namespace kestrelvane::telemetry {

class ProviderSlot {
public:
    constexpr ProviderSlot() = default;
    ProviderSlot(const ProviderSlot&) = delete;
    ProviderSlot& operator=(const ProviderSlot&) = delete;

    // Takes the handle when the slot is empty; otherwise releases it and
    // answers false.
    bool set(std::shared_ptr<TracerProvider> provider);

    // The provider when the slot is set, else nullptr.
    TracerProvider* get() const;

private:
    enum State : int { Empty, Setting, Set };
    std::atomic<int> state_{Empty};
    std::shared_ptr<TracerProvider> provider_;
};

// Never destroyed: the handle stays until the process ends.
ProviderSlot& trace_provider_slot();

// The process's slot, filled by `init_telemetry` and read when the main window
// is destroyed.
inline ProviderSlot& TRACE_PROVIDER = trace_provider_slot();

}  // namespace kestrelvane::telemetry
