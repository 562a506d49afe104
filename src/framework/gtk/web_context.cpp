#include "framework/gtk/web_context.hpp"

#include <system_error>
#include <utility>

#include "framework/gtk/local_scheme.hpp"
#include "framework/gtk/network_guard.hpp"
#include "framework/local_pages.hpp"
#include "framework/gtk/log_target.hpp"
#include "support/log.hpp"

namespace framework::gtk {

namespace {
constexpr const char* kGuardId = "local-host-guard";
}  // namespace

// Shared with WebKit, which may keep the context (and so the scheme
// callback) after the backend is gone.
struct WebContext::SchemeState {
    LocalRequestHandler handler;
};

support::Result<std::unique_ptr<WebContext>> WebContext::create(LocalRequestHandler handler) {
    std::unique_ptr<WebContext> web(new WebContext());
    web->alive_ = std::make_shared<WebContext*>(web.get());
    web->context_ = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
    if (!web->context_) return support::fail("cannot create a WebKit context");
    web->scheme_ = std::make_shared<SchemeState>(SchemeState{std::move(handler)});

    const std::string scheme(kLocalScheme);
    webkit_web_context_register_uri_scheme(
        web->context_.get(), scheme.c_str(),
        [](WebKitURISchemeRequest* request, void* data) {
            auto& state = **static_cast<std::shared_ptr<SchemeState>*>(data);
            std::optional<AssetResponse> answer;
            if (state.handler) answer = state.handler(webkit_uri_scheme_request_get_uri(request));
            finish_scheme_request(request,
                                  answer ? std::move(*answer) : AssetResponse{503, "text/plain", "no application", {}});
        },
        new std::shared_ptr<SchemeState>(web->scheme_),
        [](void* data) { delete static_cast<std::shared_ptr<SchemeState>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web->context_.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

    web->start_guard();
    return web;
}

WebContext::~WebContext() {
    *alive_ = nullptr;
    scheme_->handler = nullptr;
    waiting_.clear();
    filter_store_ = {};
    if (guard_ && *guard_) webkit_user_content_filter_unref(*guard_);
    if (!filter_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(filter_dir_, ignored);
    }
}

void WebContext::start_guard() {
    GError* raw = nullptr;
    GCharPtr dir(g_dir_make_tmp("webview-filters-XXXXXX", &raw));
    if (!dir) {
        GErrorPtr error(raw);
        guard_done(nullptr, error->message);
        return;
    }
    filter_dir_ = dir.get();
    filter_store_ = ObjectRef<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(dir.get()));
    auto* rules = new std::string(network_guard_rules());
    GBytesPtr source(g_bytes_new_with_free_func(
        rules->data(), rules->size(), [](void* p) { delete static_cast<std::string*>(p); }, rules));
    webkit_user_content_filter_store_save(filter_store_.get(), kGuardId, source.get(), nullptr,
                                          &WebContext::guard_saved, new std::shared_ptr<WebContext*>(alive_));
}

void WebContext::guard_saved(GObject* store, GAsyncResult* result, void* data) {
    std::unique_ptr<std::shared_ptr<WebContext*>> alive(static_cast<std::shared_ptr<WebContext*>*>(data));
    GError* raw = nullptr;
    WebKitUserContentFilter* filter =
        webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &raw);
    GErrorPtr error(raw);
    WebContext* self = **alive;
    if (!self) {
        if (filter) webkit_user_content_filter_unref(filter);
        return;
    }
    self->guard_done(filter, error ? error->message : "");
}

void WebContext::guard_done(WebKitUserContentFilter* filter, std::string error) {
    if (!filter) {
        support::log::error(kLogTarget,
                            "the local-host network guard could not be compiled (" + error + "); pages are not loaded");
    }
    guard_ = filter;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& ready : waiting) ready(filter);
}

void WebContext::when_ready(std::function<void(WebKitUserContentFilter* guard)> ready) {
    if (guard_) {
        ready(*guard_);
        return;
    }
    waiting_.push_back(std::move(ready));
}

}  // namespace framework::gtk
