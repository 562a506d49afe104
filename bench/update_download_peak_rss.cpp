// Peak resident memory of downloading, verifying and installing a large
// signed update (scripts/bench-update-download.sh runs it). The artifact is
// an installer script that ends at once, padded to the size asked for and
// signed with the real minisign tool; a loopback HTTPS server in a child
// process streams it from disk, so only the download counts. Prints one
// JSON line.
//   update_download_peak_rss [megabytes]   (default 200)

#include <openssl/ssl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "framework/http_update_service.hpp"
#include "framework/updater_plugin.hpp"
#include "support/base64.hpp"
#include "testing/tls/test_pki.hpp"
#include "updater/update_client.hpp"

namespace {

// Every failure ends the run with status 1 and a message on standard error, so no JSON line is
// printed.
[[noreturn]] void give_up(const std::string& why) {
    std::fprintf(stderr, "update_download_peak_rss: %s\n", why.c_str());
    std::exit(1);
}

// getrusage reports the process's highest resident size so far, in kilobytes on Linux; dividing by
// 1024 gives MiB.
double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kB
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An installer that exits 0 at once, padded to `bytes` with a comment the
// shell never reads.
void write_artifact(const std::filesystem::path& path, std::uint64_t bytes) {
    // The 17-byte head is followed by 1 MiB blocks of '#' with a newline every 97 bytes. For 200
    // MiB, 209,715,200 − 17 bytes of padding are written as 199 full blocks and one of 1,048,559
    // bytes, so the file is exactly the size asked for.
    std::ofstream out(path, std::ios::binary);
    const std::string head = "#!/bin/sh\nexit 0\n";
    out << head;
    std::string block(1 << 20, '#');
    // block[0] is a newline, so each padding line starts with '#' and is a shell comment.
    for (std::size_t i = 0; i < block.size(); i += 97) block[i] = '\n';
    for (std::uint64_t left = bytes - head.size(); left > 0;) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(piece));
        left -= piece;
    }
    if (!out) give_up("cannot write the artifact");
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) give_up("failed: " + command);
}

// Serves `file` once over TLS on `fd`, from disk, 64 KiB at a time.
[[noreturn]] void serve_once(int listen_fd, const testing_tls::TestPki& pki, const std::filesystem::path& file) {
    // Runs in the forked child: one connection, one TLS handshake, and the request is read only up
    // to its blank line and otherwise ignored.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, pki.server_cert.get());
    SSL_CTX_use_PrivateKey(ctx, pki.server_key.get());
    const int fd = ::accept(listen_fd, nullptr, nullptr);
    SSL* ssl = SSL_new(ctx);
    SSL_set_fd(ssl, fd);
    // Distinct statuses 2, 3 and 4 mark handshake, read and write failures; _Exit skips the atexit
    // handlers and stdio flushes inherited from the parent.
    if (SSL_accept(ssl) != 1) std::_Exit(2);
    std::string request;
    char buffer[1 << 16];
    while (request.find("\r\n\r\n") == std::string::npos) {
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0) std::_Exit(3);
        request.append(buffer, static_cast<std::size_t>(got));
    }
    const auto head = fmt::format("HTTP/1.1 200 OK\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
                                  std::filesystem::file_size(file));
    SSL_write(ssl, head.data(), static_cast<int>(head.size()));
    std::ifstream in(file, std::ios::binary);
    // The final short read sets failbit but leaves gcount above zero, so the last partial chunk is
    // still sent.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        if (SSL_write(ssl, buffer, static_cast<int>(in.gcount())) <= 0) std::_Exit(4);
    }
    SSL_shutdown(ssl);
    std::_Exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::stoull(argv[1]) : 200;
    testing_tls::TempDir dir;
    const auto artifact = dir.path() / "artifact";
    // Size in bytes: 200 MiB is 200 << 20 = 209,715,200.
    write_artifact(artifact, megabytes << 20);
    const auto quoted = [](const std::filesystem::path& path) { return "'" + path.string() + "'"; };
    // Creates a key pair with no password (-W) in the temporary folder, so signing needs no input.
    run(fmt::format("minisign -G -W -p {} -s {} >/dev/null 2>&1", quoted(dir.path() / "key.pub"),
                    quoted(dir.path() / "key.sec")));
    // The trusted comment carries the same version that the update below announces.
    run(fmt::format("minisign -S -s {} -m {} -x {} -t 'timestamp:1\tversion:24.1.0' >/dev/null 2>&1",
                    quoted(dir.path() / "key.sec"), quoted(artifact), quoted(dir.path() / "artifact.minisig")));
    const auto pki = testing_tls::make_test_pki(dir.path(), {"IP:127.0.0.1"});

    // The address's port is left 0, so bind picks a free one; getsockname reads it back for the
    // download URL.
    const int listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listen_fd, 1) != 0 ||
        ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        give_up("cannot listen on 127.0.0.1");
    }
    // Forked after listen, so the client's connection is queued by the kernel even if the child
    // has not yet reached accept.
    const pid_t server = ::fork();
    if (server < 0) give_up("cannot start the server");
    if (server == 0) serve_once(listen_fd, pki, artifact);

    support::http::ClientOptions client;
    client.https_only = true;
    client.ca_file = pki.ca_file;
    auto transport = support::http::make_curl_transport(client);
    if (!transport) give_up(transport.error().message);
    // The one transport object is shared by both of the service's transport parameters.
    std::shared_ptr<support::http::Transport> shared(std::move(*transport));
    framework::HttpUpdateOptions options;
    options.temp_root = dir.path();
    auto service = std::make_shared<framework::HttpUpdateService>(shared, shared, options);
    auto plugin = std::make_shared<framework::UpdaterPlugin>(service);
    // The public key is the whole .pub file, base64-encoded.
    if (!plugin->initialize(framework::AppHandle(nullptr),
                            {{"pubkey", support::base64_encode(read_all(dir.path() / "key.pub"))}})) {
        give_up("updater settings");
    }

    framework::FoundUpdate update;
    update.version = "24.1.0";
    update.current_version = "24.0.2";
    update.download_url = fmt::format("https://127.0.0.1:{}/artifact", ntohs(address.sin_port));
    update.signature = support::base64_encode(read_all(dir.path() / "artifact.minisig"));

    // Sampled after the artifact was written and signed, so setup cost can be told apart from the
    // download's peak.
    const double before_mib = peak_rss_mib();
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t received = 0;
    // The progress callback sums chunk sizes; the optional total and the final callback are
    // ignored.
    auto installed = kestrelvane::updater::UpdateClient(plugin, {}).download_and_install(
        update, [&](std::uint64_t chunk, std::optional<std::uint64_t>) { received += chunk; }, [] {});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Reaps the server child once the download is over.
    int status = 0;
    ::waitpid(server, &status, 0);
    if (!installed) give_up(installed.error().message);
    // Requires the byte count reported through progress to equal the artifact's exact size.
    if (received != megabytes << 20) give_up("short download");

    // peak_rss_mib here is the peak over the whole run, download included.
    nlohmann::json line{{"artifact_mib", megabytes},
                        {"peak_rss_mib", peak_rss_mib()},
                        {"peak_rss_before_download_mib", before_mib},
                        {"seconds", took.count()}};
    std::puts(line.dump().c_str());
    return 0;
}
