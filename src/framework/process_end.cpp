#include "framework/process_end.hpp"

#include <cstdio>
#include <cstdlib>

#include "support/log.hpp"
#include "support/work_left_behind.hpp"

namespace framework {

void end_process(int status) {
    if (support::work_left_behind()) end_process_now(status);
    std::exit(status);
}

void end_process_now(int status) {
    // The log sinks flush every record as it is written; the records kept for
    // a logger that never came would otherwise go with the exit handlers.
    support::log::write_kept_records(stderr);
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace framework
