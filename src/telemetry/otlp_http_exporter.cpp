/*
 * Checks the export address with curl's URL parser, creates an HTTP transport with the given
 * timeout and no redirects, and returns an exporter that posts each non-empty batch as one
 * protobuf request. The address comes from resolve_traces_endpoint: a configured address wins over
 * the OTLP variables, which win over the local default. A transport error or any status outside
 * 200–299 makes export_spans fail.
 */
#include "telemetry/otlp_http_exporter.hpp"

#include <curl/curl.h>

#include <fmt/format.h>

#include "telemetry/otlp_encoding.hpp"

namespace kestrelvane::telemetry {
namespace {

constexpr std::string_view kDefaultTracesEndpoint = "http://localhost:4318/v1/traces";

struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

struct CurlFree {
    void operator()(char* text) const { curl_free(text); }
};

// The export address must be an absolute http or https URL with a host; curl's
// own parser decides, as curl is what will send to it.
support::Result<void> check_export_address(const std::string& address) {
    // The deleter calls curl_url_cleanup on every return path, including the failures below.
    std::unique_ptr<CURLU, CurlUrlDeleter> url(curl_url());
    if (!url) return support::fail("OTLP exporter: out of memory");
    if (auto rc = curl_url_set(url.get(), CURLUPART_URL, address.c_str(), 0); rc != CURLUE_OK) {
        return support::fail(fmt::format("OTLP exporter: invalid endpoint URL ({})", curl_url_strerror(rc)));
    }
    char* raw = nullptr;
    // Strings from curl_url_get belong to the caller and must be released with curl_free, which is
    // why they go into unique_ptrs with CurlFree.
    if (curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0) != CURLUE_OK) {
        return support::fail("OTLP exporter: invalid endpoint URL (no scheme)");
    }
    std::unique_ptr<char, CurlFree> scheme(raw);
    if (std::string_view(scheme.get()) != "http" && std::string_view(scheme.get()) != "https") {
        return support::fail(fmt::format("OTLP exporter: unsupported endpoint scheme \"{}\"", scheme.get()));
    }
    raw = nullptr;
    if (curl_url_get(url.get(), CURLUPART_HOST, &raw, 0) != CURLUE_OK) {
        return support::fail("OTLP exporter: invalid endpoint URL (no host)");
    }
    // The host is fetched only to show that one exists; it is freed at once on return.
    std::unique_ptr<char, CurlFree> host(raw);
    return {};
}

class OtlpHttpExporter final : public SpanExporter {
public:
    OtlpHttpExporter(std::string endpoint, std::unique_ptr<support::http::Transport> transport)
        : endpoint_(std::move(endpoint)), transport_(std::move(transport)) {}

    support::Result<void> export_spans(std::span<const SpanData> spans) override {
        // An empty batch sends no request and counts as success.
        if (spans.empty()) return {};
        support::http::Request request;
        request.method = support::http::Method::Post;
        request.url = endpoint_;
        request.headers.push_back({"Content-Type", std::string(kOtlpContentType)});
        request.body = encode_export_request(spans);
        auto response = transport_->send(request);
        if (!response) return std::unexpected(response.error());
        if (response->status < 200 || response->status > 299) {
            return support::fail(fmt::format("OTLP collector answered HTTP status {}", response->status));
        }
        return {};
    }

private:
    std::string endpoint_;
    std::unique_ptr<support::http::Transport> transport_;
};

}  // namespace

std::string resolve_traces_endpoint(std::string_view configured, const EnvLookup& env) {
    if (!configured.empty()) return std::string(configured);
    // A TRACES_ENDPOINT set to "" counts as unset, so the check falls through to the base
    // endpoint.
    if (auto traces = env("OTEL_EXPORTER_OTLP_TRACES_ENDPOINT"); traces && !traces->empty()) return *traces;
    if (auto base = env("OTEL_EXPORTER_OTLP_ENDPOINT"); base && !base->empty()) {
        std::string address = *base;
        if (address.ends_with('/')) address.pop_back();
        return address + "/v1/traces";
    }
    return std::string(kDefaultTracesEndpoint);
}

support::Result<std::unique_ptr<SpanExporter>> build_otlp_http_exporter(OtlpHttpExporterOptions options) {
    std::string endpoint = resolve_traces_endpoint(options.endpoint, options.env);
    if (auto checked = check_export_address(endpoint); !checked) return std::unexpected(checked.error());

    support::http::ClientOptions client;
    client.timeout = options.timeout;
    // With redirects off, a 3xx answer is returned as is, and export_spans counts it as a failure.
    client.max_redirects = 0;
    auto transport = options.make_transport(std::move(client));
    if (!transport) {
        return support::fail(fmt::format("OTLP exporter: HTTP client unavailable: {}", transport.error().message));
    }
    return std::make_unique<OtlpHttpExporter>(std::move(endpoint), std::move(*transport));
}

}  // namespace kestrelvane::telemetry
