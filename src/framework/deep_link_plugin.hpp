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

namespace framework {

inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

class DeepLinkPlugin final : public Plugin {
public:
    std::string_view name() const override { return "deep-link"; }
    support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
    void shutdown() override;

    // A command line (program path first) counts as a deep link when it has
    // exactly two entries and the second is a URL of a configured scheme; it
    // then becomes the current link and is announced. Returns whether it did.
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
