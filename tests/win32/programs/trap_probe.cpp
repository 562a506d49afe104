// Ends the way a test program does when an undefined-behaviour check traps.
// Its ctest entry expects the run to fail: a crash under Wine must never
// pass for success.

int main() { __builtin_trap(); }
