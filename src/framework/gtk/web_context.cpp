#include "framework/gtk/web_context.hpp"

#include <system_error>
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
    LocalRequestHandler handler;
};

support::Result<std::unique_ptr<WebContext>> WebContext::create(LocalRequestHandler handler, bool gl_compositing) {
    std::unique_ptr<WebContext> web(new WebContext());
    web->alive_ = std::make_shared<WebContext*>(web.get());
    web->context_ = ObjectRef<WebKitWebContext>::adopt(webkit_web_context_new());
    if (!web->context_) return support::fail("cannot create a WebKit context");
    web->scheme_ = std::make_shared<SchemeState>(SchemeState{std::move(handler)});
    web->gl_compositing_ = gl_compositing;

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
    return web;
}

WebContext::~WebContext() {
    *alive_ = nullptr;
    scheme_->handler = nullptr;
    waiting_.clear();
    if (guard_ && *guard_) webkit_user_content_filter_unref(*guard_);
    if (!temporary_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(temporary_dir_, ignored);
    }
}

void WebContext::prepare_guard(std::string_view app_identifier) {
    if (std::exchange(guard_started_, true)) return;
    std::filesystem::path folder;
    if (!app_identifier.empty()) {
        folder = std::filesystem::path(g_get_user_cache_dir()) / std::string(app_identifier) / "content-filters";
        auto made = make_cache_folder(folder);
        if (!made) {
            folder.clear();
        } else if (*made) {
            support::log::warn(kLogTarget, "discarded the network guard kept in " + folder.string() +
                                               " (not a folder); compiling it again");
        }
    }
    if (folder.empty()) {
        GError* raw = nullptr;
        GCharPtr dir(g_dir_make_tmp("webview-filters-XXXXXX", &raw));
        if (!dir) {
            GErrorPtr error(raw);
            guard_done(nullptr, error->message);
            return;
        }
        folder = temporary_dir_ = dir.get();
    }
    const GuardFolder kind = temporary_dir_.empty() ? GuardFolder::Kept : GuardFolder::Fresh;
    load_or_compile_guard(folder, kind, network_guard_rules(),
                          [alive = alive_](WebKitUserContentFilter* filter, std::string error) {
                              WebContext* self = *alive;
                              if (!self) {
                                  if (filter) webkit_user_content_filter_unref(filter);
                                  return;
                              }
                              self->guard_done(filter, std::move(error));
                          });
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
