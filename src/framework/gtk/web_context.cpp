/*
 * Builds the WebKit context the backend's webviews share and prepares its network guard
 * asynchronously. create registers the local scheme, whose callback answers through a SchemeState
 * shared with WebKit, and marks that scheme secure and CORS-enabled. prepare_guard tries a cache
 * folder under the application identifier and falls back to a folder made for this run. Every path
 * ends in guard_done, which stores the filter and runs the callbacks queued by when_ready. Compile
 * results reach the context only through alive_, which the destructor clears.
 */
#include "framework/gtk/web_context.hpp"

#include <utility>

#include "framework/gtk/guard_cache.hpp"
#include "framework/gtk/guard_store.hpp"
#include "framework/gtk/local_scheme.hpp"
#include "framework/gtk/network_guard.hpp"
#include "framework/local_pages.hpp"
#include "framework/gtk/log_target.hpp"
#include "support/log.hpp"

namespace framework::gtk {

// Shared with WebKit, which may keep the context (and so the scheme
// callback) after the backend is gone.
struct WebContext::SchemeState {
    // The destructor clears this, so a request that arrives later gets the 503 answer.
    LocalRequestHandler handler;
};

support::Result<std::unique_ptr<WebContext>> WebContext::create(LocalRequestHandler handler, bool gl_compositing) {
    std::unique_ptr<WebContext> web(new WebContext());
    // A pointer back to this context, for callbacks that may outlive it; they see nullptr once the
    // destructor has run.
    web->alive_ = std::make_shared<WebContext*>(web.get());
    web->context_ = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
    if (!web->context_) return support::fail("cannot create a WebKit context");
    web->scheme_ = std::make_shared<SchemeState>(SchemeState{std::move(handler)});
    web->gl_compositing_ = gl_compositing;

    const std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(
        web->context_.get(), scheme.c_str(),
        [](WebKitURISchemeRequest* request, void* data) {
            // data is the heap shared_ptr made below, which WebKit deletes through the destroy
            // notify, so the state stays valid for as long as WebKit keeps the context.
            auto& state = **static_cast<std::shared_ptr<SchemeState>*>(data);
            std::optional<AssetResponse> answer;
            // With no handler, or a handler that answers nothing, the request gets a 503
            // text/plain "no application" response.
            if (state.handler) answer = state.handler(webkit_uri_scheme_request_get_uri(request));
            finish_scheme_request(request,
                                  answer ? std::move(*answer) : AssetResponse{503, "text/plain", "no application", {}});
        },
        new std::shared_ptr<SchemeState>(web->scheme_),
        [](void* data) { delete static_cast<std::shared_ptr<SchemeState>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web->context_.get());
    // WebKit then treats the local scheme as a secure origin and allows CORS for it.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    return web;
}

WebContext::~WebContext() {
    *alive_ = nullptr;
    scheme_->handler = nullptr;
    // Queued when_ready callbacks are dropped without being run.
    waiting_.clear();
    // guard_ owns the filter's reference only when it holds a non-null value.
    if (guard_ && *guard_) webkit_user_content_filter_unref(*guard_);
    fresh_folder_.reset();
}

void WebContext::prepare_guard(std::string_view app_identifier) {
    if (std::exchange(guard_started_, true)) return;
    start_guard(app_identifier);
    // Behind the guard's own file work, which gates the first page.
    remove_left_fresh_guard_folders();
}

void WebContext::start_guard(std::string_view app_identifier) {
    // With no identifier there is no cache folder, so the guard is compiled straight into a folder
    // of this run, and kept is empty, so no warning is logged.
    if (app_identifier.empty()) {
        compile_guard_for_this_run({}, {});
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::path(g_get_user_cache_dir()) / std::string(app_identifier) / "content-filters";
    // An error means the folder cannot be used; otherwise the value is an optional reason why
    // something in its place was discarded.
    auto made = make_cache_folder(folder);
    if (!made) {
        compile_guard_for_this_run(folder, made.error().message);
        return;
    }
    if (*made) {
        support::log::warn(kLogTarget, "discarded the network guard kept in " + folder.string() + " (" + **made +
                                           "); compiling it again");
    }
    load_or_compile_guard(folder, GuardFolder::Kept, network_guard_rules(), guard_compiled(folder));
}

GuardReady WebContext::guard_compiled(std::filesystem::path kept) {
    // The lambda holds alive_ rather than this, so it can run after the context is gone; in that
    // case it only releases the filter it was given.
    return [alive = alive_, kept = std::move(kept)](WebKitUserContentFilter* filter, std::string error) {
        WebContext* self = *alive;
        if (!self) {
            if (filter) webkit_user_content_filter_unref(filter);
            return;
        }
        // A failure in the kept folder is retried once in a folder of this run, whose empty kept
        // sends any second failure straight to guard_done with nullptr.
        if (!filter && !kept.empty()) {
            self->compile_guard_for_this_run(kept, "it could not be compiled there: " + error);
            return;
        }
        self->guard_done(filter, std::move(error));
    };
}

void WebContext::compile_guard_for_this_run(const std::filesystem::path& kept, const std::string& reason) {
    auto folder = make_fresh_guard_folder();
    if (!kept.empty()) {
        support::log::warn(kLogTarget, "the network guard cannot be kept in " + kept.string() + " (" + reason + "); " +
                                           (folder ? "compiling it into " + folder->path().string() + " for this run"
                                                   : std::string("no folder of this run can be made either")));
    }
    if (!folder) {
        // Without a folder for this run the guard is given up, and the waiters receive nullptr.
        guard_done(nullptr, folder.error().message);
        return;
    }
    // Kept in fresh_folder_ so the folder stays held until the context is destroyed.
    fresh_folder_ = std::move(*folder);
    load_or_compile_guard(fresh_folder_->path(), GuardFolder::Fresh, network_guard_rules(), guard_compiled({}));
}

void WebContext::guard_done(WebKitUserContentFilter* filter, std::string error) {
    if (!filter) {
        support::log::error(kLogTarget,
                            "the local-host network guard could not be compiled (" + error + "); pages are not loaded");
    }
    // guard_ gets a value even on failure, holding nullptr, so later when_ready calls run at once.
    guard_ = filter;
    // Moved out first, so a callback that calls when_ready cannot change the list while it is
    // being walked.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& ready : waiting) ready(filter);
}

void WebContext::when_ready(std::function<void(WebKitUserContentFilter* guard)> ready) {
    // Tests has_value, not the pointer, so a failed compile still answers at once with nullptr.
    if (guard_) {
        ready(*guard_);
        return;
    }
    waiting_.push_back(std::move(ready));
}

}  // namespace framework::gtk
