/*
 * Reads the accepted link schemes from settings, then takes a command line with exactly one
 * argument whose URL scheme is accepted as the current link. It emits that link to listeners while
 * the plug-in holds an application handle, which shutdown drops. The mutex guards the handle, the
 * schemes and the current link, and the emit runs after the lock is released.
 */
#include "framework/deep_link_plugin.hpp"

#include <algorithm>
#include <utility>

namespace framework {

support::Result<void> DeepLinkPlugin::initialize(const AppHandle& app, const nlohmann::json& settings) {
    std::vector<std::string> schemes;
    // Null settings leave the scheme list empty, so no argument is taken as a link; any other
    // shape must carry desktop.schemes as an array of strings, or initialization fails.
    if (!settings.is_null()) {
        const auto* desktop = settings.is_object() && settings.contains("desktop") ? &settings.at("desktop") : nullptr;
        const auto* list = desktop && desktop->is_object() && desktop->contains("schemes") ? &desktop->at("schemes")
                                                                                             : nullptr;
        if (list == nullptr || !list->is_array()) {
            return support::fail("deep-link settings need desktop.schemes, a list of texts");
        }
        for (const auto& scheme : *list) {
            if (!scheme.is_string()) return support::fail("deep-link settings need desktop.schemes, a list of texts");
            schemes.push_back(scheme.get<std::string>());
        }
    }
    {
        std::lock_guard lock(mutex_);
        app_ = app;
        schemes_ = std::move(schemes);
    }
    // A link given to this start is recorded (and announced to whoever
    // already listens, which at this point is nobody).
    handle_arguments(app.arguments());
    return {};
}

void DeepLinkPlugin::shutdown() {
    std::lock_guard lock(mutex_);
    app_.reset();
}

std::optional<support::url::Url> DeepLinkPlugin::link_of(const std::vector<std::string>& arguments) const {
    if (arguments.size() != 2) return std::nullopt;
    auto url = support::url::parse(arguments[1]);
    if (!url) return std::nullopt;
    std::lock_guard lock(mutex_);
    if (std::find(schemes_.begin(), schemes_.end(), url->scheme()) == schemes_.end()) return std::nullopt;
    return std::move(*url);
}

bool DeepLinkPlugin::handle_arguments(const std::vector<std::string>& arguments) {
    auto url = link_of(arguments);
    if (!url) return false;
    std::optional<AppHandle> app;
    std::vector<std::string> links{std::string(url->href())};
    {
        std::lock_guard lock(mutex_);
        current_ = links;
        app = app_;
    }
    // The emit runs outside the lock; a failing emit is ignored and the link stays current.
    if (app) (void)app->emit(kDeepLinkEvent, links);
    return true;
}

std::vector<std::string> DeepLinkPlugin::schemes() const {
    std::lock_guard lock(mutex_);
    return schemes_;
}

std::optional<std::vector<std::string>> DeepLinkPlugin::current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

}  // namespace framework
