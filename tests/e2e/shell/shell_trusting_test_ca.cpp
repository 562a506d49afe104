// The shell's real start-up, whose reachability probe trusts the test CA
// named by KV_TEST_CA_FILE, as the whole-shell tests that run the shell in
// their own process make it do. It runs until something ends it.

#include <cstdlib>
#include <filesystem>

#include "lib/run.hpp"
#include "shell/window/probe.hpp"

int main() {
    if (const char* ca_file = std::getenv("KV_TEST_CA_FILE")) {
        kestrelvane::shell::window::set_probe_test_ca_file(std::filesystem::path(ca_file));
    }
    kestrelvane::run();
}
