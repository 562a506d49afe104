#include "framework/single_instance_plugin.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include "framework/deep_link_plugin.hpp"
#include "framework/process_end.hpp"
#include "os/process.hpp"
#include "support/log.hpp"

namespace framework {

namespace {

constexpr std::string_view kLogTarget = "framework::single_instance";

std::string not_answered_text(const std::string& product_name, const std::vector<std::string>& arguments) {
    std::string text = "the running " + product_name + " did not answer";
    // The program path comes first; what follows is what the start was for.
    if (arguments.size() == 2) text += "; the link was not opened";
    if (arguments.size() > 2) text += "; the links were not opened";
    return text;
}

std::string too_long_text(const std::string& product_name, const std::vector<std::string>& arguments,
                          const os::TooLong& too_long) {
    const std::string to_whom = " too long to hand to the running " + product_name + " (" +
                                std::to_string(too_long.message_size) + " bytes, at most " +
                                std::to_string(too_long.limit) + ")";
    if (arguments.size() == 2) return "the link is" + to_whom + "; it was not opened";
    if (arguments.size() > 2) return "the links are" + to_whom + "; they were not opened";
    return "the command line is" + to_whom;
}

}  // namespace

SingleInstancePlugin::SingleInstancePlugin(SecondStartHandler handler, EndProcess end_process,
                                           os::HandOverBounds bounds)
    : handler_(std::move(handler)), end_process_(std::move(end_process)), bounds_(bounds) {
    if (!end_process_) {
        // The hand-over comes in the middle of start-up, with threads of the
        // backend and its libraries at work (the web context's): exit
        // handlers would tear library state down beneath them. Nothing of
        // this process needs saving yet but what it printed.
        end_process_ = end_process_now;
    }
}

support::Result<void> SingleInstancePlugin::initialize(const AppHandle& app, const nlohmann::json&) {
    {
        std::lock_guard lock(mutex_);
        app_ = app;
    }
    auto path = os::instance_socket_path(app.context().identifier);
    if (!path) {
        support::log::warn(kLogTarget, "running without single-instance hand-over: " + path.error().message);
        return {};
    }
    os::SecondStart own{app.arguments(), os::current_directory().value_or("")};
    auto claim = os::claim_single_instance(
        *path, own, [this](std::shared_ptr<os::PendingStart> start) { received(std::move(start)); }, bounds_);
    if (!claim) {
        support::log::warn(kLogTarget, "running without single-instance hand-over: " + claim.error().message);
        return {};
    }
    if (std::holds_alternative<os::HandedOver>(*claim)) {
        end_process_(0);
        return {};
    }
    if (std::holds_alternative<os::NotAnswered>(*claim)) {
        // Not beside the instance that runs: the user is told, and can try again.
        std::fprintf(stderr, "%s\n", not_answered_text(app.context().product_name, own.arguments).c_str());
        end_process_(1);
        return {};
    }
    if (const auto* too_long = std::get_if<os::TooLong>(&*claim)) {
        std::fprintf(stderr, "%s\n", too_long_text(app.context().product_name, own.arguments, *too_long).c_str());
        end_process_(1);
        return {};
    }
    std::lock_guard lock(mutex_);
    listener_ = std::move(std::get<std::unique_ptr<os::InstanceListener>>(*claim));
    return {};
}

void SingleInstancePlugin::received(std::shared_ptr<os::PendingStart> pending) {
    std::optional<AppHandle> app;
    {
        std::lock_guard lock(mutex_);
        app = app_;
    }
    const bool posted = app && app->post([this, app = *app, pending] {
        // Taken by the running loop, or already dropped by the listener.
        if (!pending->take()) return;
        const os::SecondStart& start = pending->start();
        if (auto deep_link = app.plugin<DeepLinkPlugin>()) deep_link->handle_arguments(start.arguments);
        if (handler_) handler_(app, start.arguments, start.working_directory);
    });
    if (!posted) pending->drop();
}

void SingleInstancePlugin::ending() {
    std::lock_guard lock(mutex_);
    if (listener_) listener_->stop_taking();
}

void SingleInstancePlugin::shutdown() {
    std::unique_ptr<os::InstanceListener> listener;
    {
        std::lock_guard lock(mutex_);
        listener = std::move(listener_);
    }
    listener.reset();  // joins the listener thread
    std::lock_guard lock(mutex_);
    app_.reset();
    handler_ = nullptr;
}

}  // namespace framework
