#pragma once

// Plug-in "single-instance": the first start listens for later ones; a later
// start hands its command line and working folder to the first and ends with
// status 0 once the first has taken them. The hand-over reaches the handler
// on the event-loop thread, after the deep-link plug-in (when registered)
// has looked at the arguments. A start that the running instance does not
// answer in time, or whose command line is longer than it reads, says so on
// standard error and ends with status 1; once the app has begun to end it
// takes no start, and a later one runs instead.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/app_handle.hpp"
#include "framework/plugin.hpp"
#include "os/single_instance.hpp"

namespace framework {

using SecondStartHandler =
    std::function<void(const AppHandle& app, const std::vector<std::string>& arguments, const std::string& cwd)>;

class SingleInstancePlugin final : public Plugin {
public:
    // How this process ends after handing over (by default at once, with
    // the standard streams flushed and no exit handlers run).
    using EndProcess = std::function<void(int status)>;

    explicit SingleInstancePlugin(SecondStartHandler handler, EndProcess end_process = {},
                                  os::HandOverBounds bounds = {});

    std::string_view name() const override { return "single-instance"; }
    support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
    void ending() override;
    void shutdown() override;

private:
    void received(std::shared_ptr<os::PendingStart> start);

    SecondStartHandler handler_;
    EndProcess end_process_;
    os::HandOverBounds bounds_;
    std::mutex mutex_;
    std::optional<AppHandle> app_;
    std::unique_ptr<os::InstanceListener> listener_;
};

}  // namespace framework
