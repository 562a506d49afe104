#pragma once

// Whether this process gave up waiting for work that may still be running
// inside a library (HTTP, TLS): its exit handlers would tear that library
// down beneath the work, so the process must end without them
// (framework/process_end.hpp). Whoever gives up on such work notes it here.

namespace support {

void note_work_left_behind();

// True once any part of the process has noted work left behind.
bool work_left_behind();

}  // namespace support
