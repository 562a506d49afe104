#pragma once

// Plug-in "deep-link": holds the configured URL schemes and the current deep
// link, and announces a new one as the event "deep-link://new-url" with a
// JSON array of URL texts. Settings: {"desktop": {"schemes": ["..."]}}.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/plugin.hpp"
#include "support/url/url.hpp"

namespace framework {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

class DeepLinkPlugin final : public Plugin {
public:
    std::string_view name() const override { return "deep-link"; }
    support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
    void shutdown() override;

    // The deep link of a command line (program path first): its second and
    // last entry, when it is a URL of a configured scheme. Nothing otherwise.
    std::optional<support::url::Url> link_of(const std::vector<std::string>& arguments) const;

    // Makes the deep link of a command line the current link and announces
    // it. Returns whether the command line had one.
    bool handle_arguments(const std::vector<std::string>& arguments);

    std::vector<std::string> schemes() const;
    std::optional<std::vector<std::string>> current() const;

private:
    mutable std::mutex mutex_;
    std::optional<AppHandle> app_;
    std::vector<std::string> schemes_;
    std::optional<std::vector<std::string>> current_;
};

}  // namespace framework
