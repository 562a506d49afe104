#pragma once

#include <functional>
#include <optional>

namespace framework {

class AppHandle;

struct RunEvent {
    enum class Kind {
        Ready,          // the loop runs; the setup hook has run
        ExitRequested,  // last window gone (no code) or exit(code); may be prevented
        Exit,           // the loop is about to end
    };

    Kind kind;
    std::optional<int> exit_code;

    // ExitRequested only: keep running.
    void prevent_exit() { prevented = true; }
    bool prevented = false;
};

using RunEventHandler = std::function<void(const AppHandle& app, RunEvent& event)>;

}  // namespace framework
