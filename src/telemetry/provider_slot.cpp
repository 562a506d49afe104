/*
 * Holds the process's tracer provider handle, which can be set once. `set` claims the slot by
 * moving it from Empty to Setting and publishes it as Set. `get` answers nullptr until that
 * release store is seen.
 */
#include "telemetry/provider_slot.hpp"

namespace kestrelvane::telemetry {

bool ProviderSlot::set(std::shared_ptr<TracerProvider> provider) {
    int expected = Empty;
    // A losing caller returns false, and its handle is released when the parameter goes out of
    // scope.
    if (!state_.compare_exchange_strong(expected, Setting, std::memory_order_acquire)) return false;
    provider_ = std::move(provider);
    state_.store(Set, std::memory_order_release);
    return true;
}

TracerProvider* ProviderSlot::get() const {
    return state_.load(std::memory_order_acquire) == Set ? provider_.get() : nullptr;
}

ProviderSlot& trace_provider_slot() {
    // The slot is heap-allocated and never deleted, so it outlives all static destructors.
    static ProviderSlot* slot = new ProviderSlot;
    return *slot;
}

}  // namespace kestrelvane::telemetry
