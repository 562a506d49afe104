#pragma once

// The WebKit context every webview of the backend shares: the local-page
// scheme served from the host, and the compiled network guard.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.hpp"
#include "framework/gtk/glib_ptr.hpp"
#include "framework/gtk/guard_store.hpp"
#include "os/linux/held_folder.hpp"
#include "support/error.hpp"

namespace framework::gtk {

// Answers a local-page request; nothing when no application is attached.
using LocalRequestHandler = std::function<std::optional<AssetResponse>(std::string_view url)>;

class WebContext {
public:
    // `gl_compositing`: whether its pages composite through GL (compositing.hpp).
    static support::Result<std::unique_ptr<WebContext>> create(LocalRequestHandler handler, bool gl_compositing);
    ~WebContext();

    WebContext(const WebContext&) = delete;
    WebContext& operator=(const WebContext&) = delete;

    WebKitWebContext* get() const { return context_.get(); }
    // Whether its pages composite through GL: only where a GPU renders.
    bool gl_compositing() const { return gl_compositing_; }

    // Loads the network guard kept in the user's cache folder under
    // `app_identifier`, compiling it when it is not there; the first call
    // counts. Anything else in that folder's place is removed. Without an
    // identifier, or when that folder cannot be used (make_cache_folder) or
    // the guard cannot be compiled there, it is compiled into a folder of
    // this run in the temporary folder, held while the context lives and
    // removed with it. Folders of earlier runs that nobody holds any more
    // are removed too.
    void prepare_guard(std::string_view app_identifier);

    // Runs `ready` with the network guard once it is ready, at once when it
    // is; with nullptr when it could not be compiled.
    void when_ready(std::function<void(WebKitUserContentFilter* guard)> ready);

private:
    struct SchemeState;

    WebContext() = default;
    void start_guard(std::string_view app_identifier);
    // Compiles the guard into a new folder of this process; `kept` (when
    // set) is the folder that cannot be used, and `reason` why.
    void compile_guard_for_this_run(const std::filesystem::path& kept, const std::string& reason);
    // Takes the guard compiled into `kept` (empty: a folder of this run),
    // unless the context is gone by then.
    GuardReady guard_compiled(std::filesystem::path kept);
    void guard_done(WebKitUserContentFilter* filter, std::string error);

    ObjectRef<WebKitWebContext> context_;
    std::shared_ptr<SchemeState> scheme_;
    bool gl_compositing_ = false;
    bool guard_started_ = false;
    std::optional<os::HeldFolder> fresh_folder_;
    std::optional<WebKitUserContentFilter*> guard_;  // set once compiling ended
    std::vector<std::function<void(WebKitUserContentFilter*)>> waiting_;
    std::shared_ptr<WebContext*> alive_;  // cleared on destruction, for the async save
};

}  // namespace framework::gtk
