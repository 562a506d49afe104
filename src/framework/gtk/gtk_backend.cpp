// The GTK backend: set-up, the event loop and what the pages report.

#include "framework/gtk/gtk_backend.hpp"

#include <fmt/format.h>

#include <utility>

#include "framework/gtk/backend_impl.hpp"
#include "framework/gtk/compositing.hpp"
#include "framework/gtk/log_target.hpp"
#include "framework/ipc_script.hpp"
#include "os/random.hpp"
#include "support/log.hpp"
#include "support/random.hpp"

namespace framework::gtk {

support::Result<std::shared_ptr<Backend>> create_backend(std::string_view application_id) {
    const std::string id(application_id);
    if (!id.empty()) g_set_prgname(id.c_str());
    // Made first: the session's end signals are watched through the slow
    // start of the display and the web context.
    auto backend = std::make_shared<GtkBackend>();
    const bool gl_compositing = gpu_can_render();
    choose_frame_sharing(gl_compositing);
    if (!gtk_init_check(nullptr, nullptr)) return support::fail("cannot open a display");
    // GDK otherwise derives the class from the program name, capitalised.
    if (!id.empty()) gdk_set_program_class(id.c_str());
    if (auto ready = backend->initialize(gl_compositing); !ready) return std::unexpected(ready.error());
    return backend;
}

GtkBackend::GtkBackend()
    : loop_thread_(std::this_thread::get_id()),
      session_signals_(std::make_unique<SessionSignals>([this] { on_session_end_signal(); })) {}

GtkBackend::~GtkBackend() {
    session_signals_.reset();
    host_ = nullptr;
    tasks_.clear();
    trays_.clear();
    windows_.clear();
}

support::Result<void> GtkBackend::initialize(bool gl_compositing) {
    auto random = os::make_system_random_source();
    auto key = support::random_hex_id(*random);
    if (!key) return std::unexpected(key.error());
    message_key_ = std::move(*key);
    auto web = WebContext::create(
        [this](std::string_view url) -> std::optional<AssetResponse> {
            if (!host_) return std::nullopt;
            return host_->local_request(url);
        },
        gl_compositing);
    if (!web) return std::unexpected(web.error());
    web_ = std::move(*web);
    return {};
}

void GtkBackend::attach(BackendHost* host) {
    host_ = host;
    if (host && std::exchange(session_end_pending_, false)) host->session_ending();
    // Queued work may hold the application; it must not outlive it.
    if (!host) tasks_.clear();
}

// ---- event loop

void GtkBackend::on_session_end_signal() {
    if (host_) {
        host_->session_ending();
    } else {
        session_end_pending_ = true;
    }
}

void GtkBackend::run() {
    if (std::exchange(quit_requested_, false)) return;
    // Ahead of the first window, which the loop's first turns make.
    prepare_guard();
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    g_main_loop_run(loop_.get());
    loop_.reset();
    quit_requested_ = false;
}

// Not at attach: the plug-ins' start, which comes after, may end a start
// that hands over before it is of any use.
void GtkBackend::prepare_guard() {
    if (host_) web_->prepare_guard(host_->app_identifier());
}

void GtkBackend::quit() {
    // The application has ended; the process follows. Until it has, a
    // further end signal must not cut short what is left of its end.
    session_signals_->hold();
    quit_requested_ = true;
    if (loop_) g_main_loop_quit(loop_.get());
}

void GtkBackend::post(std::function<void()> task) { tasks_.post(std::move(task)); }

bool GtkBackend::is_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

// ---- what the pages report

std::string GtkBackend::ipc_transport() const {
    // Taken before any page script runs, so a page cannot swap the handler.
    return fmt::format(
        "(function () {{ const handler = window.webkit.messageHandlers.{0}; "
        "const post = handler.postMessage.bind(handler); "
        "return function (message) {{ return post(\"{1}\" + message); }}; }})()",
        kIpcHandler, message_key_);
}

NavigationDecision GtkBackend::page_navigation(std::string_view label, std::string_view url) {
    if (!host_) return NavigationDecision::Deny;
    return host_->decide_navigation(label, url);
}

void GtkBackend::page_new_window(std::string_view label, std::string_view url) {
    // The only answer is a refusal; the application may still act on the URL.
    if (host_) (void)host_->new_window_requested(label, url, NewWindowFeatures{});
}

void GtkBackend::page_message(std::string_view label, std::string_view text, std::string_view page_url,
                              std::shared_ptr<MessageReply> reply) {
    if (!host_) return;
    // Every message is answered, a refused one too, so no promise is left pending.
    auto refuse = [&](const std::string& reason) {
        support::log::warn(kLogTarget, fmt::format("dropped a command message of window {}: {}", label, reason));
        reply->send_error(reason);
    };
    if (!text.starts_with(message_key_)) {
        refuse("not sent by its command script");
        return;
    }
    text.remove_prefix(message_key_.size());
    auto request = parse_ipc_message(text);
    if (!request) {
        refuse(request.error().message);
        return;
    }
    InvokeMessage message;
    message.command = std::move(request->command);
    message.body = std::move(request->payload);
    message.window_label = std::string(label);
    message.webview_label = std::string(label);
    message.url = std::string(page_url);
    host_->invoke(std::move(message), [reply = std::move(reply)](InvokeResponse response) {
        if (response) {
            reply->send_answer(*response);
        } else {
            reply->send_error(response.error());
        }
    });
}

}  // namespace framework::gtk
