#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <new>
#include <optional>

#include <fmt/format.h>

#include "support/ascii_case.hpp"
#include "support/ca_roots.hpp"
#include "support/http_client.hpp"
#include "support/stop_scope.hpp"
#include "support/trust_store.hpp"

namespace support::http {
namespace {

// libcurl's connection bound when none is set.
constexpr std::chrono::milliseconds kCurlDefaultConnectTimeout{300000};

constexpr std::string_view kCancelled = "the request was cancelled";

// libcurl rounds its clock up to the millisecond when it checks the
// whole-request bound, so the time it reports may fall just short of it.
constexpr std::chrono::milliseconds kClockSlack{5};

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// curl's process-wide set-up, done once before the first handle; safe to race.
Result<void> init_curl_once() {
    static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) return fail(fmt::format("HTTP client set-up failed: {}", curl_easy_strerror(code)));
    return {};
}

// The roots every transfer that trusts them shares.
tls::SharedTrustStore& builtin_roots() {
    static tls::SharedTrustStore roots([] { return tls::trust_store_from_pem(builtin_ca_roots_pem()); });
    return roots;
}

// From the CA file and folder libcurl would load itself.
tls::SharedTrustStore& system_roots() {
    static tls::SharedTrustStore roots([]() -> Result<tls::TrustStore> {
        EasyHandle handle(curl_easy_init());
        if (!handle) return fail("HTTP client could not be created");
        char* file = nullptr;
        char* folder = nullptr;
        curl_easy_getinfo(handle.get(), CURLINFO_CAINFO, &file);
        curl_easy_getinfo(handle.get(), CURLINFO_CAPATH, &folder);
        return tls::trust_store_from_locations(file ? file : "", folder ? folder : "");
    });
    return roots;
}

// libcurl sets up an HTTPS proxy's connection with the same context callback
// as the server's, and cannot say which one it is setting up; the proxy must
// keep the system's roots, which libcurl loads for it.
bool https_proxy_in_environment() {
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value && starts_with_ascii_ci(value, "https://")) return true;
    }
    return false;
}

// What the TLS set-up of one transfer installs, and why it could not.
struct RootsInstall {
    tls::SharedTrustStore* roots = nullptr;
    std::optional<std::string> failure;
};

// Called for each TLS connection before libcurl loads the roots the options
// name, here none, into the context's own store. The shared roots go in as
// the store that verifies the peer: libcurl still writes to the context's
// own store, and must never write to one that other transfers read.
CURLcode install_roots(CURL*, void* ssl_ctx, void* user) {
    auto& install = *static_cast<RootsInstall*>(user);
    try {
        auto roots = install.roots->get();
        if (!roots) {
            install.failure = roots.error().message;
            return CURLE_SSL_CACERT_BADFILE;
        }
        if (SSL_CTX_set1_verify_cert_store(static_cast<SSL_CTX*>(ssl_ctx), roots->get()) != 1) return CURLE_OUT_OF_MEMORY;
        return CURLE_OK;
    } catch (const std::bad_alloc&) {
        return CURLE_OUT_OF_MEMORY;
    }
}

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::ranges::any_of(headers, [&](const Header& header) {
        return equals_ascii_ci(header.name, name);
    });
}

std::string duration_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
    return fmt::format("{} ms", duration.count());
}

bool is_success(long status) { return status >= 200 && status < 300; }

// Sets options one after another; after the first that libcurl refuses, sets
// nothing more and keeps that refusal.
class OptionSetter {
public:
    explicit OptionSetter(CURL* handle) : handle_(handle) {}

    template <class Value>
    void operator()(CURLoption option, std::string_view name, Value value) {
        if (refusal_) return;
        const CURLcode code = curl_easy_setopt(handle_, option, value);
        if (code != CURLE_OK) {
            refusal_ = fmt::format("the HTTP client could not apply its setting {}: {}", name,
                                   curl_easy_strerror(code));
        }
    }

    const std::optional<std::string>& refusal() const { return refusal_; }

private:
    CURL* handle_;
    std::optional<std::string> refusal_;
};

// What the write callback needs for one transfer.
struct BodyTarget {
    CURL* handle = nullptr;
    std::string* collected = nullptr;  // set when the body is collected
    const ChunkSink* on_chunk = nullptr;
    const ProgressSink* on_progress = nullptr;
    std::optional<std::uint64_t> max_body_bytes;
    std::optional<std::uint64_t> announced;  // Content-Length of the answer
    std::uint64_t received = 0;
    bool aborted = false;              // the chunk sink refused
    bool unsuccessful_status = false;  // a streamed answer that is not 2xx: left unread
    std::optional<std::string> failure;
};

// The value of a Content-Length header line, when it is an unsigned decimal
// number that fits in 64 bits.
std::optional<std::uint64_t> content_length(std::string_view line) {
    constexpr std::string_view name = "content-length:";
    if (!starts_with_ascii_ci(line, name)) return std::nullopt;
    auto value = line.substr(name.size());
    const auto first = value.find_first_not_of(" \t");
    const auto last = value.find_last_not_of(" \t\r\n");
    if (first == std::string_view::npos || last < first) return std::nullopt;
    value = value.substr(first, last - first + 1);
    std::uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (number > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

std::string too_large(std::uint64_t limit) {
    return fmt::format("the answer is larger than the limit of {} bytes", limit);
}

// Keeps the Content-Length of the latest answer (redirects and interim
// answers each start afresh); libcurl does not report it beside a chunked
// body. At the end of a head, a streamed client or server error and a
// success that announces more than the ceiling end the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& target = *static_cast<BodyTarget*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        target.announced.reset();
    } else if (auto length = content_length(line)) {
        target.announced = length;
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(target.handle, CURLINFO_RESPONSE_CODE, &status);
        if (!target.collected && status >= 400) {
            target.unsuccessful_status = true;
            return 0;  // anything short of the line's length makes curl stop
        }
        if (is_success(status) && target.max_body_bytes && target.announced.value_or(0) > *target.max_body_bytes) {
            target.failure = too_large(*target.max_body_bytes);
            return 0;
        }
    }
    return line.size();
}

// libcurl calls it after every read and about once a second while nothing
// arrives; non-zero ends the transfer.
int on_transfer_info(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& target = *static_cast<BodyTarget*>(user);
    const auto length = size * count;
    const std::string_view chunk(data, length);
    if (!target.collected) {
        long status = 0;
        curl_easy_getinfo(target.handle, CURLINFO_RESPONSE_CODE, &status);
        if (!is_success(status)) {
            target.unsuccessful_status = true;
            return 0;  // anything short of `length` makes curl stop with a write error
        }
    }
    const auto announced = target.announced;
    const std::uint64_t after = target.received + length;
    if (target.max_body_bytes && (after > *target.max_body_bytes || announced.value_or(0) > *target.max_body_bytes)) {
        target.failure = too_large(*target.max_body_bytes);
        return 0;
    }
    // libcurl ends a Content-Length body at its length and drops the rest,
    // but a chunked body may run past a length announced beside it.
    if (announced && after > *announced) {
        target.failure = fmt::format("the answer is longer than its announced length of {} bytes", *announced);
        return 0;
    }
    if (target.collected) {
        target.collected->append(chunk);
    } else if (!(*target.on_chunk)(chunk)) {
        target.aborted = true;
        return 0;
    }
    target.received = after;
    if (target.on_progress && *target.on_progress) (*target.on_progress)(target.received, announced);
    return length;
}

class CurlTransport final : public Transport {
public:
    explicit CurlTransport(ClientOptions options) : options_(std::move(options)) {}

    Result<Response> send(const Request& request) override {
        Response response;
        BodyTarget target;
        target.collected = &response.body;
        return perform(request, target, response);
    }

    Result<Response> stream(const Request& request, const ChunkSink& on_chunk,
                            const ProgressSink& on_progress) override {
        Response response;
        BodyTarget target;
        target.on_chunk = &on_chunk;
        target.on_progress = &on_progress;
        return perform(request, target, response);
    }

private:
    Result<Response> perform(const Request& request, BodyTarget& target, Response& response) {
        // Work that is being abandoned sends nothing more and waits for nothing.
        const std::stop_token stop = current_stop_token();
        if (stop.stop_requested()) return fail(std::string(kCancelled));
        EasyHandle handle(curl_easy_init());
        if (!handle) return fail("HTTP client could not be created");
        CURL* h = handle.get();
        target.handle = h;
        target.max_body_bytes = options_.max_body_bytes;
        OptionSetter set(h);

        char error_text[CURL_ERROR_SIZE] = {};
        set(CURLOPT_ERRORBUFFER, "CURLOPT_ERRORBUFFER", error_text);
        set(CURLOPT_NOSIGNAL, "CURLOPT_NOSIGNAL", 1L);  // time-outs without SIGALRM: we run on worker threads
        set(CURLOPT_URL, "CURLOPT_URL", request.url.c_str());
        set(CURLOPT_HTTP_VERSION, "CURLOPT_HTTP_VERSION", static_cast<long>(CURL_HTTP_VERSION_1_1));

        const char* protocols = options_.https_only ? "https" : "http,https";
        set(CURLOPT_PROTOCOLS_STR, "CURLOPT_PROTOCOLS_STR", protocols);
        set(CURLOPT_REDIR_PROTOCOLS_STR, "CURLOPT_REDIR_PROTOCOLS_STR", protocols);
        if (options_.max_redirects > 0) {
            set(CURLOPT_FOLLOWLOCATION, "CURLOPT_FOLLOWLOCATION", 1L);
            set(CURLOPT_MAXREDIRS, "CURLOPT_MAXREDIRS", options_.max_redirects);
        }
        if (options_.timeout) set(CURLOPT_TIMEOUT_MS, "CURLOPT_TIMEOUT_MS", static_cast<long>(options_.timeout->count()));
        if (options_.connect_timeout) {
            set(CURLOPT_CONNECTTIMEOUT_MS, "CURLOPT_CONNECTTIMEOUT_MS",
                static_cast<long>(options_.connect_timeout->count()));
        }
        if (options_.low_speed) {
            set(CURLOPT_LOW_SPEED_LIMIT, "CURLOPT_LOW_SPEED_LIMIT", static_cast<long>(options_.low_speed->bytes_per_second));
            set(CURLOPT_LOW_SPEED_TIME, "CURLOPT_LOW_SPEED_TIME", static_cast<long>(options_.low_speed->period.count()));
        }
        if (options_.timeout || options_.connect_timeout) {
            // A name look-up still running at a time-out is left to finish on
            // its own thread; otherwise the clean-up waits for it, as long as
            // the C library's resolver takes (10 s for a silent server).
            set(CURLOPT_QUICK_EXIT, "CURLOPT_QUICK_EXIT", 1L);
        }
        if (!options_.user_agent.empty()) set(CURLOPT_USERAGENT, "CURLOPT_USERAGENT", options_.user_agent.c_str());

        set(CURLOPT_SSL_VERIFYPEER, "CURLOPT_SSL_VERIFYPEER", 1L);
        set(CURLOPT_SSL_VERIFYHOST, "CURLOPT_SSL_VERIFYHOST", 2L);
        const std::string ca_file = options_.ca_file ? options_.ca_file->string() : std::string();
        curl_blob roots{};
        RootsInstall install{&shared_roots(), std::nullopt};
        if (!https_proxy_in_environment()) {
            // libcurl loads no roots of its own for the connection.
            set(CURLOPT_CAINFO, "CURLOPT_CAINFO", static_cast<const char*>(nullptr));
            set(CURLOPT_CAPATH, "CURLOPT_CAPATH", static_cast<const char*>(nullptr));
            set(CURLOPT_SSL_CTX_FUNCTION, "CURLOPT_SSL_CTX_FUNCTION", &install_roots);
            set(CURLOPT_SSL_CTX_DATA, "CURLOPT_SSL_CTX_DATA", static_cast<void*>(&install));
        } else if (options_.ca_file) {
            set(CURLOPT_CAINFO, "CURLOPT_CAINFO", ca_file.c_str());
            // The system's hashed folder must not widen trust.
            set(CURLOPT_CAPATH, "CURLOPT_CAPATH", static_cast<const char*>(nullptr));
        } else if (options_.trust == TrustRoots::BuiltIn) {
            const auto pem = builtin_ca_roots_pem();
            roots.data = const_cast<char*>(pem.data());
            roots.len = pem.size();
            roots.flags = CURL_BLOB_NOCOPY;  // static storage
            set(CURLOPT_CAINFO, "CURLOPT_CAINFO", static_cast<const char*>(nullptr));
            set(CURLOPT_CAPATH, "CURLOPT_CAPATH", static_cast<const char*>(nullptr));
            set(CURLOPT_CAINFO_BLOB, "CURLOPT_CAINFO_BLOB", &roots);
        }

        switch (request.method) {
            case Method::Head: set(CURLOPT_NOBODY, "CURLOPT_NOBODY", 1L); break;
            case Method::Get: set(CURLOPT_HTTPGET, "CURLOPT_HTTPGET", 1L); break;
            case Method::Post:
                set(CURLOPT_POST, "CURLOPT_POST", 1L);
                set(CURLOPT_POSTFIELDSIZE_LARGE, "CURLOPT_POSTFIELDSIZE_LARGE",
                    static_cast<curl_off_t>(request.body.size()));
                set(CURLOPT_POSTFIELDS, "CURLOPT_POSTFIELDS", request.body.data());
                break;
        }

        HeaderList headers;
        auto add_header = [&](const std::string& line) -> bool {
            curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
            if (!grown) return false;
            (void)headers.release();
            headers.reset(grown);
            return true;
        };
        for (const auto& header : request.headers) {
            if (header.name.find_first_of(":\r\n") != std::string::npos ||
                header.value.find_first_of("\r\n") != std::string::npos)
                return fail("invalid request header: line breaks or a colon in the wrong place");
            if (!add_header(header.value.empty() ? header.name + ";" : header.name + ": " + header.value))
                return fail("HTTP client out of memory");
        }
        // curl would otherwise wait for "100 Continue" before larger bodies.
        if (request.method == Method::Post && !has_header(request.headers, "Expect") && !add_header("Expect:"))
            return fail("HTTP client out of memory");
        if (headers) set(CURLOPT_HTTPHEADER, "CURLOPT_HTTPHEADER", headers.get());

        set(CURLOPT_WRITEFUNCTION, "CURLOPT_WRITEFUNCTION", &on_body);
        set(CURLOPT_WRITEDATA, "CURLOPT_WRITEDATA", static_cast<void*>(&target));
        set(CURLOPT_HEADERFUNCTION, "CURLOPT_HEADERFUNCTION", &on_header);
        set(CURLOPT_HEADERDATA, "CURLOPT_HEADERDATA", static_cast<void*>(&target));
        if (stop.stop_possible()) {
            set(CURLOPT_XFERINFOFUNCTION, "CURLOPT_XFERINFOFUNCTION", &on_transfer_info);
            set(CURLOPT_XFERINFODATA, "CURLOPT_XFERINFODATA", const_cast<std::stop_token*>(&stop));
            set(CURLOPT_NOPROGRESS, "CURLOPT_NOPROGRESS", 0L);
        }
        // Never go on with a setting missing: without it the request could
        // be unbounded, or reach a server it must not.
        if (set.refusal()) return fail(*set.refusal());

        const CURLcode code = curl_easy_perform(h);
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
        if (target.unsuccessful_status) return std::move(response);
        if (code == CURLE_OK) return std::move(response);
        if (install.failure) return fail(fmt::format("{}: {}", curl_easy_strerror(code), *install.failure));
        if (target.failure) return fail(*target.failure);
        if (target.aborted) return fail("transfer aborted by the receiver");
        if (code == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested()) return fail(std::string(kCancelled));
        if (code == CURLE_OPERATION_TIMEDOUT) {
            if (auto text = timeout_text(h)) return fail(*text);
        }
        if (error_text[0] != '\0') return fail(fmt::format("{}: {}", curl_easy_strerror(code), error_text));
        return fail(curl_easy_strerror(code));
    }

    // Which bound ended the request: before the connection was set up, the
    // smaller of the connection and whole-request bounds; after it, the
    // whole-request bound once it has passed, else the low-speed bound.
    std::optional<std::string> timeout_text(CURL* h) const {
        curl_off_t pretransfer = 0;
        curl_off_t total = 0;
        curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
        curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &total);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(total));
        if (pretransfer == 0) {
            const auto connect = options_.connect_timeout.value_or(kCurlDefaultConnectTimeout);
            if (!options_.timeout || connect < *options_.timeout) {
                return fmt::format("the server did not complete the connection within {}", duration_text(connect));
            }
        } else if (options_.low_speed && (!options_.timeout || elapsed + kClockSlack < *options_.timeout)) {
            return fmt::format("the transfer stalled: fewer than {} bytes per second for {}",
                               options_.low_speed->bytes_per_second,
                               duration_text(std::chrono::duration_cast<std::chrono::milliseconds>(options_.low_speed->period)));
        }
        if (!options_.timeout) return std::nullopt;
        return fmt::format("the request did not complete within {}", duration_text(*options_.timeout));
    }

    // The roots the options trust: a file's, loaded once for this client; or
    // the built-in or system ones, loaded once for the process.
    tls::SharedTrustStore& shared_roots() {
        if (options_.ca_file) return ca_file_roots_;
        return options_.trust == TrustRoots::BuiltIn ? builtin_roots() : system_roots();
    }

    ClientOptions options_;
    tls::SharedTrustStore ca_file_roots_{
        [this] { return tls::trust_store_from_locations(options_.ca_file->string(), {}); }};
};

}  // namespace

Result<std::unique_ptr<Transport>> make_curl_transport(ClientOptions options) {
    if (auto ready = init_curl_once(); !ready) return std::unexpected(ready.error());
    if (options.ca_file && !std::ifstream(*options.ca_file))
        return fail(fmt::format("cannot read CA file {}", options.ca_file->string()));
    if (options.timeout && options.timeout->count() <= 0) return fail("HTTP time-out must be positive");
    if (options.connect_timeout && options.connect_timeout->count() <= 0) {
        return fail("HTTP connection time-out must be positive");
    }
    if (options.low_speed && (options.low_speed->bytes_per_second == 0 || options.low_speed->period.count() <= 0)) {
        return fail("HTTP low-speed limit needs a positive rate and period");
    }
    if (options.max_redirects < 0) return fail("redirect limit must not be negative");
    return std::make_unique<CurlTransport>(std::move(options));
}

}  // namespace support::http
