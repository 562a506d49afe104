#pragma once

// Where the tests find their data and helper programs. Each test program
// defines only the ones it uses (kv_test_location in cmake/KvHelpers.cmake).

namespace test_locations {

const char* source_dir();             // the repository
const char* single_instance_probe();  // tests/framework/programs
const char* tls_tasks_at_exit();      // tests/framework/programs
const char* shell_second_start();     // tests/shell/lib/programs
const char* probes_at_exit();         // tests/shell/window/programs
const char* export_at_exit();         // tests/shell/telemetry/programs
const char* install_id_crash();       // tests/shell/updater/programs
const char* shell_binary();           // the desktop program
const char* shell_with_queued_spans();  // tests/e2e/shell
const char* shell_trusting_test_ca();   // tests/e2e/shell
const char* e2e_output_dir();         // where end-to-end runs leave files
const char* build_dir();              // the build tree, for `cmake --install`
const char* cmake_program();          // cmake, as the build runs it
const char* install_prefix();         // the configured install prefix
const char* desktop_file_validate();  // the desktop's validators
const char* appstreamcli();

}  // namespace test_locations
