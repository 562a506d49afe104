#pragma once

// A plug-in: a named extension that the builder initialises in registration
// order and that receives the granted "plugin:NAME|command" page commands.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/error.hpp"

namespace framework {

class AppHandle;
struct Invoke;

class Plugin {
public:
    virtual ~Plugin() = default;

    virtual std::string_view name() const = 0;

    // Once, while the app is built, with the plug-in's settings from the
    // context (null when there are none). An error fails the build.
    virtual support::Result<void> initialize(const AppHandle& app, const nlohmann::json& settings) {
        (void)app;
        (void)settings;
        return {};
    }

    // A granted page command addressed to this plug-in, on the event-loop
    // thread. Returns false when the plug-in has no such command.
    virtual bool invoke(const AppHandle& app, std::string_view command, Invoke& invoke) {
        (void)app;
        (void)command;
        (void)invoke;
        return false;
    }

    // A script the plug-in adds to the main frame of every page.
    virtual std::optional<std::string> page_script() const { return std::nullopt; }

    // Once the app has begun to end, on the event-loop thread, before its
    // windows go: take no more work from outside, so that it goes elsewhere.
    // Must not wait for anything that waits for the event loop.
    virtual void ending() {}

    // When the app shuts down: drop everything that holds the app.
    virtual void shutdown() {}
};

}  // namespace framework
