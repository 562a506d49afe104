#pragma once

// Steps that talk to a page. `ask_page` evaluates a script whose value is
// JSON text again on each poll until `accept` takes the answer; a script
// that throws (the page is still loading) is asked again, and the watchdog
// ends a test that never gets there. `run_in_page` runs a script once.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "shell/shell_e2e.hpp"

namespace local_pages_e2e {

namespace detail {

inline std::function<bool()> evaluate(const char* window_title, std::string script, bool again_on_error,
                                      std::function<bool(const nlohmann::json&)> accept) {
    auto pending = std::make_shared<std::shared_ptr<shell_e2e::JsResult>>();
    return [window_title, script = std::move(script), again_on_error, accept = std::move(accept), pending] {
        if (!*pending) {
            WebKitWebView* view = shell_e2e::view_of(window_title);
            if (!view) return false;
            *pending = shell_e2e::eval_js(view, script);
            return false;
        }
        if (!(*pending)->done) return false;
        auto result = std::move(*pending);
        pending->reset();
        if (!result->error.empty()) {
            if (!again_on_error) {
                ADD_FAILURE() << "the page could not run the script: " << result->error;
                return true;
            }
            std::fprintf(stderr, "page answered an error (asking again): %s\n", result->error.c_str());
            return false;
        }
        auto value = nlohmann::json::parse(result->value, nullptr, false);
        if (value.is_discarded()) {
            ADD_FAILURE() << "not JSON: " << result->value;
            return true;
        }
        return accept(value);
    };
}

}  // namespace detail

inline std::function<bool()> ask_page(const char* window_title, std::string script,
                                      std::function<bool(const nlohmann::json&)> accept) {
    return detail::evaluate(window_title, std::move(script), true, std::move(accept));
}

// A step made when it is first polled, from what earlier steps found.
inline std::function<bool()> deferred(std::function<std::function<bool()>()> make) {
    auto step = std::make_shared<std::function<bool()>>();
    return [make = std::move(make), step] {
        if (!*step) *step = make();
        return (*step)();
    };
}

// Done when the page has run the script; a script that throws fails the test.
inline std::function<bool()> run_in_page(const char* window_title, std::string script) {
    return detail::evaluate(window_title, "(() => {" + script + "\n})(); 'null'", false,
                            [](const nlohmann::json&) { return true; });
}

}  // namespace local_pages_e2e
