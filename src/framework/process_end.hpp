#pragma once

// How the process ends once its application is done: the one place that
// decides. What the process printed and logged is always written out first.

namespace framework {

// Ends the process with `status`. The exit handlers (the libraries' clean-up,
// static destructors) run unless work was left behind (support/work_left_behind.hpp):
// it may still be inside the very libraries the handlers tear down.
[[noreturn]] void end_process(int status);

// Ends the process with `status` without running the exit handlers, for an
// end while threads of the backend and its libraries are at work.
[[noreturn]] void end_process_now(int status);

}  // namespace framework
