#include "shell_e2e.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <fcntl.h>
#include <spawn.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "harness/e2e.hpp"

// Passed to posix_spawnp, so each child gets the environment as it is at the moment of the call,
// including variables a ScopedEnv has just set.
extern char** environ;

namespace shell_e2e {

namespace {

// Creates any missing parents and does nothing when the folder exists; returning the path lets
// calls nest, as in `set_env("HOME", make_dir(...))`.
std::filesystem::path make_dir(const std::filesystem::path& path) {
    std::filesystem::create_directories(path);
    return path;
}

// Replaces the file's contents byte for byte; when the file cannot be opened nothing is written
// and nothing is reported.
void write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The folders of the sandboxes that exist: a test that ends its process from
// the loop runs no destructors, so `finish` removes them.
std::mutex live_sandboxes_mutex;
// Appended by the Sandbox constructor and erased by its destructor, both under the mutex.
std::vector<std::filesystem::path> live_sandboxes;

void remove_live_sandboxes() {
    std::lock_guard lock(live_sandboxes_mutex);
    for (const auto& root : live_sandboxes) {
        // The shell's own threads may still write there; a few passes see
        // the folder gone.
        std::error_code ec;
        // The error_code overloads throw nothing. Up to five passes are made, because entries
        // written between passes can keep the folder alive after a single remove_all.
        for (int pass = 0; pass < 5 && std::filesystem::exists(root, ec); ++pass) std::filesystem::remove_all(root, ec);
    }
    live_sandboxes.clear();
}

}  // namespace

// Held in `env_`, so each variable gets its earlier value back when the sandbox is destroyed.
void Sandbox::set_env(const char* name, const std::filesystem::path& value) {
    env_.push_back(std::make_unique<testing_env::ScopedEnv>(name, value.string()));
}

Sandbox::Sandbox() {
    const auto& root = dir_.path();
    {
        std::lock_guard lock(live_sandboxes_mutex);
        // Registered before any folder is made, so `finish` can remove the root even when a later
        // step of this constructor is cut short.
        live_sandboxes.push_back(root);
    }
    set_env("HOME", make_dir(root / "home"));
    set_env("XDG_DATA_HOME", make_dir(root / "data"));
    set_env("XDG_CONFIG_HOME", make_dir(root / "config"));
    set_env("XDG_CACHE_HOME", make_dir(root / "cache"));
    auto runtime = make_dir(root / "runtime");
    // Owner-only access (0700), the mode the XDG base directory rules ask of a runtime folder.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    set_env("XDG_RUNTIME_DIR", runtime);
    // Temporary files, the folder of the instance's socket among them.
    set_env("TMPDIR", make_dir(root / "tmp"));

    // The default browser: a script that appends each URL it is given to a file.
    auto recorder = root / "browser.sh";
    // The script appends its first argument as one line of opened.txt, which `opened_urls` reads
    // back.
    write_file(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + (root / "opened.txt").string() + "'\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    // Placed under XDG_DATA_HOME/applications so the desktop lookup finds it; `%u` hands the URL
    // to the script.
    write_file(make_dir(root / "data" / "applications") / "kv-e2e-browser.desktop",
               "[Desktop Entry]\nType=Application\nName=Recording browser\nExec=" + recorder.string() +
                   " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n");
    // Written under XDG_CONFIG_HOME, which makes the recorder the default handler for both
    // schemes.
    write_file(root / "config" / "mimeapps.list",
               "[Default Applications]\nx-scheme-handler/https=kv-e2e-browser.desktop\n"
               "x-scheme-handler/http=kv-e2e-browser.desktop\n");
}

Sandbox::~Sandbox() {
    std::lock_guard lock(live_sandboxes_mutex);
    // Removes every listed entry equal to this root.
    std::erase(live_sandboxes, dir_.path());
}

std::filesystem::path Sandbox::log_file() const {
    return root() / "data" / "com.kestrelvane.desktop" / "logs" / "Kestrelvane.log";
}

std::vector<std::string> Sandbox::opened_urls() const {
    std::vector<std::string> urls;
    std::ifstream file(root() / "opened.txt");
    // Gives one URL per line; when no browser call happened the file is absent and the vector is
    // empty.
    for (std::string line; std::getline(file, line);) urls.push_back(line);
    return urls;
}

void redirect_host_to_loopback(const std::string& host, const std::filesystem::path& ca_file,
                               const std::filesystem::path& scratch) {
    auto hosts = scratch / "hosts";
    write_file(hosts, "127.0.0.1 localhost\n::1 localhost\n127.0.0.1 " + host + "\n");
    for (auto [source, target] : {std::pair{hosts, std::filesystem::path("/etc/hosts")},
                                  std::pair{ca_file, std::filesystem::path("/etc/ssl/certs/ca-certificates.crt")}}) {
        // A bind mount only changes this mount namespace. A failure is recorded and the other pair
        // is still tried.
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            ADD_FAILURE() << "cannot bind " << source << " over " << target << ": " << std::strerror(errno)
                          << " (the test runs inside unshare --user --map-root-user --net --mount)";
        }
    }
}

// ---- HostedApp

HostedApp::HostedApp(const testing_tls::TestPki& pki, Answer answer) : answer_(std::move(answer)) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate(ctx, pki.server_cert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(ctx, pki.server_key.get()) != 1) {
        ADD_FAILURE() << "server certificate refused";
    }
    // Stored as `void*` so the header needs no OpenSSL include; it is cast back at each use.
    ctx_ = ctx;
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 443 is privileged; binding it depends on the root mapping of the user namespace that
    // the test runs in.
    address.sin_port = htons(443);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_fd_, 16) != 0) {
        ADD_FAILURE() << "cannot listen on 127.0.0.1:443: " << std::strerror(errno);
        // Returns without starting a thread, so the destructor finds `thread_` not joinable and
        // skips the join.
        return;
    }
    thread_ = std::thread([this] { serve(); });
}

HostedApp::~HostedApp() {
    // Set before the shutdown, so that when `accept4` fails in `serve` the thread returns instead
    // of trying again.
    stopping_ = true;
    ::shutdown(listen_fd_, SHUT_RDWR);
    // The shutdown on the previous line makes the blocked accept return, which lets this join
    // finish.
    if (thread_.joinable()) thread_.join();
    ::close(listen_fd_);
    // No new connection threads can be added at this point, because the accepting thread has
    // already been joined.
    for (auto& connection : connections_) connection.join();
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<std::string> HostedApp::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HostedApp::serve() {
    while (!stopping_) {
        // SOCK_CLOEXEC keeps accepted sockets out of any program started later.
        int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            continue;
        }
        // Held while the connection thread is appended to `connections_`.
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, fd] { serve_connection(fd); });
    }
}

void HostedApp::serve_connection(int fd) {
    // With a five-second receive limit, a client that never finishes its head makes SSL_read fail
    // and frees the thread.
    timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string head;
        char buffer[4096];
        // Reads only up to the blank line that ends the head, and ignores any body. For example,
        // "GET /report?x HTTP/1.1\r\n..." yields method "GET" and target "/report?x".
        while (head.find("\r\n\r\n") == std::string::npos) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, static_cast<std::size_t>(n));
        }
        std::istringstream line(head.substr(0, head.find("\r\n")));
        std::string method;
        std::string target;
        line >> method >> target;
        // A handshake with no request line records nothing and sends nothing.
        if (!method.empty()) {
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(method + " " + target);
            }
            std::string response = answer_(method, target);
            // One write carries the whole response, and the connection is then shut down, so each
            // answer closes its connection.
            SSL_write(ssl, response.data(), static_cast<int>(response.size()));
        }
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
}

// ---- pages

std::shared_ptr<JsResult> eval_js(WebKitWebView* view, const std::string& script) {
    auto result = std::make_shared<JsResult>();
    // A heap copy of the shared_ptr travels as the callback's data. It keeps the result alive
    // until the callback runs, even if the caller has dropped its own copy; the callback adopts it
    // and deletes it.
    auto* holder = new std::shared_ptr<JsResult>(result);
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            std::unique_ptr<std::shared_ptr<JsResult>> holder(static_cast<std::shared_ptr<JsResult>*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, &error);
            if (value) {
                char* text = jsc_value_to_string(value);
                (*holder)->value = text ? text : "";
                g_free(text);
                g_object_unref(value);
            } else {
                (*holder)->error = error ? error->message : "no result";
                if (error) g_error_free(error);
            }
            (*holder)->done = true;
        },
        holder);
    return result;
}

WebKitWebView* view_of(const char* title) { return e2e::find_web_view(e2e::find_window(title)); }

bool window_visible(const char* title) {
    GtkWindow* window = e2e::find_window(title);
    // A window can exist while it is hidden, so both conditions are checked.
    return window && gtk_widget_get_visible(GTK_WIDGET(window));
}

std::optional<std::string> loaded_uri(const char* title) {
    WebKitWebView* view = view_of(title);
    // While the view is loading the result is empty, so callers only see a URI once it has
    // settled.
    if (!view || webkit_web_view_is_loading(view)) return std::nullopt;
    const char* uri = webkit_web_view_get_uri(view);
    if (!uri) return std::nullopt;
    return std::string(uri);
}

// ---- steps

Steps& Steps::then(std::string name, std::function<bool()> step) {
    steps_.push_back({std::move(name), std::move(step)});
    return *this;
}

// `this` is passed as a raw pointer, so the Steps object must outlive the GTK loop; `finish` ends
// the process before that loop returns.
void Steps::start() { g_timeout_add(50, &Steps::tick, this); }

gboolean Steps::tick(gpointer self) {
    auto* steps = static_cast<Steps*>(self);
    while (steps->next_ < steps->steps_.size()) {
        const auto& step = steps->steps_[steps->next_];
        // A step that is not yet done keeps the timer alive. Steps that are already done all run
        // within the same tick.
        if (!step.poll()) return G_SOURCE_CONTINUE;
        std::fprintf(stderr, "step done: %s\n", step.name.c_str());
        // A failure ends the test right after the step that caused it; the later steps never run.
        if (testing::Test::HasFailure()) finish();
        ++steps->next_;
    }
    // `finish` never returns, so the callback needs no return value after this call.
    finish();
}

void finish() {
    const bool failed = testing::Test::HasFailure();
    std::fprintf(stderr, "%s\n", failed ? "shell end-to-end test FAILED" : "shell end-to-end test passed");
    // Flushes every stdio stream, which `_Exit` would not do.
    std::fflush(nullptr);
    remove_live_sandboxes();
    // `_Exit` runs no destructors and no atexit handlers, which is why the sandboxes were removed
    // just before.
    std::_Exit(failed ? 1 : 0);
}

pid_t spawn(const std::vector<std::string>& args, const SpawnOptions& options) {
    std::vector<char*> argv;
    // posix_spawn takes non-const `char*`; the strings belong to `args` and outlive the call.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (auto [fd, path] : {std::pair{STDOUT_FILENO, &options.output}, std::pair{STDERR_FILENO, &options.errors}}) {
        // Creates or truncates the file with mode 0600. An empty path leaves the stream the child
        // inherits from this process.
        if (!path->empty()) posix_spawn_file_actions_addopen(&actions, fd, path->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    // Hands the caller's descriptor to the child as descriptor 3.
    if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (options.own_group) {
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 makes the child's own pid its process group id.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    pid_t pid = -1;
    // Searches PATH for `argv[0]`. The error number is returned rather than left in errno, hence
    // `strerror(failed)` below.
    const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        ADD_FAILURE() << "cannot start " << args[0] << ": " << std::strerror(failed);
        return -1;
    }
    return pid;
}

pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& output) {
    return spawn(args, SpawnOptions{.output = output});
}

std::optional<int> exited(pid_t pid) {
    int status = 0;
    // A matching return means the child has ended and has now been reaped, so a later call for the
    // same pid gives nothing. A child killed by SIGTERM (15) yields 128 + 15 = 143.
    if (::waitpid(pid, &status, WNOHANG) != pid) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int> wait_exit_for(pid_t pid, std::chrono::milliseconds limit) {
    // Through syscall(): this glibc declares pidfd_open without C linkage.
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        ADD_FAILURE() << "cannot watch process " << pid << ": " << std::strerror(errno);
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ended{fd, POLLIN, 0};
        // A negative time left is clamped to 0, so poll only checks. After EINTR the time left is
        // worked out again.
        const int ready = ::poll(&ended, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready < 0 && errno == EINTR) continue;
        break;
    }
    ::close(fd);
    // On a timeout or a poll error the status still comes from `exited`, so a process that is
    // still running gives nothing.
    return exited(pid);
}

bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // `done` is checked before the deadline, so a condition that already holds returns true
        // even with a zero limit.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // Reading a file that does not exist inserts nothing, so the result is empty.
    text << file.rdbuf();
    return text.str();
}

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    // Counts matches that do not overlap: "aaa" contains "aa" once.
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++found;
    return found;
}

std::string ignored_host_line(std::string_view host) {
    // For host "x" this gives: ignored deep link for host Some("x").
    return "ignored deep link for host Some(\"" + std::string(host) + "\")";
}

}  // namespace shell_e2e
