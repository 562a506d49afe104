#pragma once

// For helper programs that end the way the desktop program ends: the app runs
// on the headless backend, the Warn lines of its log are printed after the
// run, and the process ends with the run's status (framework::end_process).

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "framework/app.hpp"
#include "framework/headless/fake_services.hpp"
#include "framework/headless/headless_backend.hpp"
#include "framework/process_end.hpp"
#include "support/log.hpp"

namespace testing_headless {

// `before_end` runs last, just before the end. Status 2 when the app cannot
// be built.
[[noreturn]] inline void run_and_end(framework::Builder& builder, const framework::headless::CapturingLogger& log,
                                     const std::function<void()>& before_end = {}) {
    // Never destroyed: the process ends beneath it, and tasks left running
    // may still use it.
    auto app = builder.build({}, std::make_shared<framework::headless::HeadlessBackend>());
    if (!app) {
        std::fprintf(stderr, "build failed: %s\n", app.error().message.c_str());
        std::exit(2);
    }
    const int status = app->run();
    for (const auto& line : log.lines()) {
        if (line.level == support::log::Level::Warn) std::printf("%s\n", line.message.c_str());
    }
    if (before_end) before_end();
    framework::end_process(status);
}

}  // namespace testing_headless
