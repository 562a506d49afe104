#pragma once

#include <webkit2/webkit2.h>

#include "framework/backend.hpp"

namespace framework::gtk {

// Completes a local-scheme request with the answer, its status, type and
// headers (the content security policy among them).
void finish_scheme_request(WebKitURISchemeRequest* request, AssetResponse answer);

}  // namespace framework::gtk
