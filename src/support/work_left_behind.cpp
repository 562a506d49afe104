/*
 * Keeps one process-wide atomic flag that note_work_left_behind sets and work_left_behind reads;
 * nothing in this code clears it.
 */
#include "support/work_left_behind.hpp"

#include <atomic>

namespace support {

namespace {

std::atomic<bool> left_behind{false};

}  // namespace

void note_work_left_behind() { left_behind = true; }

bool work_left_behind() { return left_behind; }

}  // namespace support
