#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>

#include <fmt/format.h>

#include "support/ca_roots.hpp"
#include "support/http_client.hpp"

namespace support::http {
namespace {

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

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::ranges::any_of(headers, [&](const Header& header) {
        return std::ranges::equal(header.name, name, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    });
}

// What the write callback needs for one transfer.
struct BodyTarget {
    CURL* handle = nullptr;
    std::string* collected = nullptr;  // set when the body is collected
    const ChunkSink* on_chunk = nullptr;
    const ProgressSink* on_progress = nullptr;
    std::uint64_t received = 0;
    bool aborted = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto& target = *static_cast<BodyTarget*>(user);
    const auto length = size * count;
    const std::string_view chunk(data, length);
    if (target.collected) {
        target.collected->append(chunk);
    } else if (!(*target.on_chunk)(chunk)) {
        target.aborted = true;
        return 0;  // anything short of `length` makes curl stop with a write error
    }
    target.received += length;
    if (target.on_progress && *target.on_progress) {
        curl_off_t total = -1;
        curl_easy_getinfo(target.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        std::optional<std::uint64_t> announced;
        if (total >= 0) announced = static_cast<std::uint64_t>(total);
        (*target.on_progress)(target.received, announced);
    }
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
        EasyHandle handle(curl_easy_init());
        if (!handle) return fail("HTTP client could not be created");
        CURL* h = handle.get();
        target.handle = h;

        char error_text[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: we run on worker threads
        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));

        const char* protocols = options_.https_only ? "https" : "http,https";
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
        if (options_.max_redirects > 0) {
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(h, CURLOPT_MAXREDIRS, options_.max_redirects);
        }
        if (options_.timeout) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.timeout->count()));
        if (!options_.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, options_.user_agent.c_str());

        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        const std::string ca_file = options_.ca_file ? options_.ca_file->string() : std::string();
        curl_blob roots{};
        if (options_.ca_file) {
            curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);  // the system's hashed folder must not widen trust
        } else if (options_.trust == TrustRoots::BuiltIn) {
            const auto pem = builtin_ca_roots_pem();
            roots.data = const_cast<char*>(pem.data());
            roots.len = pem.size();
            roots.flags = CURL_BLOB_NOCOPY;  // static storage
            curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
            curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &roots);
        }

        switch (request.method) {
            case Method::Head: curl_easy_setopt(h, CURLOPT_NOBODY, 1L); break;
            case Method::Get: curl_easy_setopt(h, CURLOPT_HTTPGET, 1L); break;
            case Method::Post:
                curl_easy_setopt(h, CURLOPT_POST, 1L);
                curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
                curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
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
        if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);

        const CURLcode code = curl_easy_perform(h);
        if (code != CURLE_OK) {
            if (target.aborted) return fail("transfer aborted by the receiver");
            if (error_text[0] != '\0') return fail(fmt::format("{}: {}", curl_easy_strerror(code), error_text));
            return fail(curl_easy_strerror(code));
        }
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
        return std::move(response);
    }

    ClientOptions options_;
};

}  // namespace

Result<std::unique_ptr<Transport>> make_curl_transport(ClientOptions options) {
    if (auto ready = init_curl_once(); !ready) return std::unexpected(ready.error());
    if (options.ca_file && !std::ifstream(*options.ca_file))
        return fail(fmt::format("cannot read CA file {}", options.ca_file->string()));
    if (options.timeout && options.timeout->count() <= 0) return fail("HTTP time-out must be positive");
    if (options.max_redirects < 0) return fail("redirect limit must not be negative");
    return std::make_unique<CurlTransport>(std::move(options));
}

}  // namespace support::http
