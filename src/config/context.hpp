#pragma once

// The application context: everything the framework needs from the shell
// before it can build the application. Constant data fixed at build time.

#include "config/asset_table.hpp"
#include "framework/app_context.hpp"

namespace kestrelvane::config {

// Builds the context around the asset table (which it takes over). An
// invariant of the compiled-in configuration that fails stops the process.
// Runs on the context thread (context_thread.hpp).
framework::AppContext build_context(AssetTable assets);

}  // namespace kestrelvane::config
