#pragma once

// Pieces of the whole-shell end-to-end tests. Each test runs the real start-up
// (`kestrelvane::run`) in its own process on the GTK backend, inside network
// and mount namespaces of its own, and checks what the user would see from
// the GTK loop while the shell runs. A test ends the process itself.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/scoped_env.hpp"
#include "testing/tls/test_pki.hpp"

namespace shell_e2e {

// Temporary home, data, config, runtime and temporary folders for the
// shell, set in the environment until the sandbox ends (a later sandbox of
// the same process then starts from the environment as it was); a recorder
// stands in as the desktop's default browser for http and https URLs.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;
    const std::filesystem::path& root() const { return dir_.path(); }
    // URLs the default browser was asked to open, in order.
    std::vector<std::string> opened_urls() const;
    // The program's log file.
    std::filesystem::path log_file() const;

private:
    void set_env(const char* name, const std::filesystem::path& value);

    testing_tls::TempDir dir_;
    // Put back before the folders they name are removed.
    std::vector<std::unique_ptr<testing_env::ScopedEnv>> env_;
};

// Makes `host` resolve to 127.0.0.1 and `ca_file` the system's trusted roots,
// for this process's mount namespace only. Fails the test when it cannot.
void redirect_host_to_loopback(const std::string& host, const std::filesystem::path& ca_file,
                               const std::filesystem::path& scratch);

// An HTTPS server on 127.0.0.1:443, one thread per connection, every answer
// closing its connection. `answer` maps a method and target to a raw response.
class HostedApp {
public:
    using Answer = std::function<std::string(const std::string& method, const std::string& target)>;

    HostedApp(const testing_tls::TestPki& pki, Answer answer);
    ~HostedApp();
    HostedApp(const HostedApp&) = delete;
    HostedApp& operator=(const HostedApp&) = delete;

    // "METHOD target" of every request so far.
    std::vector<std::string> requests() const;

private:
    void serve();
    void serve_connection(int fd);

    Answer answer_;
    void* ctx_ = nullptr;  // SSL_CTX
    int listen_fd_ = -1;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::vector<std::thread> connections_;
    std::thread thread_;
};

// A script evaluated in a page; `done` once the page has answered.
struct JsResult {
    bool done = false;
    std::string value;  // the result as text
    std::string error;
};
std::shared_ptr<JsResult> eval_js(WebKitWebView* view, const std::string& script);

// The shell's window with that title and its webview, when both exist.
WebKitWebView* view_of(const char* title);

// Evaluates `script` in the page of the window titled `title` each time it
// is polled, until the page has answered; then reports the value, or
// "error: " and the page's error.
class Query {
public:
    Query(const char* title, std::string script) : title_(title), script_(std::move(script)) {}
    std::optional<std::string> poll() {
        if (!result_) {
            WebKitWebView* view = view_of(title_);
            if (!view) return std::nullopt;
            result_ = eval_js(view, script_);
        }
        if (!result_->done) return std::nullopt;
        auto value = result_->error.empty() ? result_->value : "error: " + result_->error;
        result_.reset();
        return value;
    }

private:
    const char* title_;
    std::string script_;
    std::shared_ptr<JsResult> result_;
};

bool window_visible(const char* title);
// The loaded URI of the window's webview once it has finished loading.
std::optional<std::string> loaded_uri(const char* title);

// Steps run one after another from the GTK loop: each is polled every 50 ms
// until it answers true. After the last one the process ends with status 0,
// or 1 when a check failed; the watchdog ends a test that hangs.
class Steps {
public:
    Steps& then(std::string name, std::function<bool()> step);
    // Arms the first poll; call before handing the thread to the shell.
    void start();

private:
    static gboolean tick(gpointer self);

    struct Step {
        std::string name;
        std::function<bool()> poll;
    };
    std::vector<Step> steps_;
    std::size_t next_ = 0;
};

// Ends the process at once with the test's verdict, after removing the
// folders of the sandboxes that still exist.
[[noreturn]] void finish();

struct SpawnOptions {
    std::filesystem::path output = {};  // standard output, when given
    std::filesystem::path errors = {};  // standard error, when given
    int fd3 = -1;                       // descriptor 3, when given
    // A process group of its own: the kernel resumes, and hangs up on, a
    // stopped process whose group it finds orphaned as others end.
    bool own_group = false;
};

// Starts a process with this environment; its id.
pid_t spawn(const std::vector<std::string>& args, const SpawnOptions& options);
// The same with its standard output into `output` when one is given.
pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& output = {});
// The exit status once the process has ended, without waiting.
std::optional<int> exited(pid_t pid);
// The exit status once the process has ended, waiting at most `limit`;
// nothing when it still runs then.
std::optional<int> wait_exit_for(pid_t pid, std::chrono::milliseconds limit);

// Checks `done` every 20 ms until it holds or `limit` has passed; whether it held.
bool poll_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

// A whole file; empty when there is none.
std::string read_text(const std::filesystem::path& path);
// How often `part` occurs in `text`.
std::size_t count(std::string_view text, std::string_view part);
// The line the shell logs for a link to `host` that it has no route for.
std::string ignored_host_line(std::string_view host);

}  // namespace shell_e2e
