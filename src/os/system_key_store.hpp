#pragma once

#include <memory>

#include "os/key_store.hpp"

namespace os {

// The platform's credential store under KEYSTORE_SERVICE: the Secret Service
// on Linux. Stateless; each operation reaches the store afresh.
std::unique_ptr<KeyStore> make_system_key_store();

}  // namespace os
