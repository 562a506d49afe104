#pragma once

// Carrying a span context in text headers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/span_data.hpp"

namespace kestrelvane::telemetry {

// Header-like key/value storage a propagator reads from and writes to.
class TextMapCarrier {
public:
    virtual ~TextMapCarrier() = default;
    virtual std::optional<std::string> get(std::string_view key) const = 0;
    virtual void set(std::string_view key, std::string_view value) = 0;
};

class TextMapPropagator {
public:
    virtual ~TextMapPropagator() = default;
    virtual void inject(const SpanContext& context, TextMapCarrier& carrier) const = 0;
    // An invalid context when the carrier holds none.
    virtual SpanContext extract(const TextMapCarrier& carrier) const = 0;
    virtual std::vector<std::string_view> fields() const = 0;
};

// Injects nothing and extracts nothing.
class NoopPropagator final : public TextMapPropagator {
public:
    void inject(const SpanContext&, TextMapCarrier&) const override {}
    SpanContext extract(const TextMapCarrier&) const override { return {}; }
    std::vector<std::string_view> fields() const override { return {}; }
};

// W3C Trace Context: `traceparent` ("00-<trace id>-<span id>-<flags>") and
// `tracestate`.
class W3CTraceContextPropagator final : public TextMapPropagator {
public:
    void inject(const SpanContext& context, TextMapCarrier& carrier) const override;
    SpanContext extract(const TextMapCarrier& carrier) const override;
    std::vector<std::string_view> fields() const override { return {"traceparent", "tracestate"}; }
};

}  // namespace kestrelvane::telemetry
