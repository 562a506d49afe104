#pragma once

// Plug-in "log": installs the process-wide logger while the app is built and
// removes it at shutdown. Records issued before that reach it only when they
// were being kept (support::log::keep_until_installed).

#include <functional>
#include <memory>
#include <string_view>

#include "framework/app_handle.hpp"
#include "framework/plugin.hpp"
#include "support/log.hpp"

namespace framework {

using LoggerFactory = std::function<support::Result<std::shared_ptr<support::log::Logger>>(const AppHandle& app)>;

class LogPlugin final : public Plugin {
public:
    explicit LogPlugin(LoggerFactory make_logger) : make_logger_(std::move(make_logger)) {}

    std::string_view name() const override { return "log"; }
    support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) override;
    void shutdown() override;

private:
    LoggerFactory make_logger_;
    bool installed_ = false;
};

}  // namespace framework
