/*
 * Each thread holds one stop token; a scope swaps its own in and restores the previous one when
 * destroyed.
 */
#include "support/stop_scope.hpp"

#include <utility>

namespace support {

namespace {
thread_local std::stop_token current;
}

std::stop_token current_stop_token() { return current; }

StopScope::StopScope(std::stop_token token) : previous_(std::exchange(current, std::move(token))) {}

StopScope::~StopScope() { current = std::move(previous_); }

}  // namespace support
