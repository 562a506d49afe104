#pragma once

// Trusted roots for verifying TLS peers, as OpenSSL stores that connections
// share: building one parses every root certificate, which costs far more
// than setting up a connection, so a store is built once and only read after.
// Chains are built as libcurl builds them on its own stores: trusted
// certificates first, and any trusted certificate may end a chain, not only a
// self-signed root.

#include <openssl/types.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "support/error.hpp"

namespace support::tls {

using TrustStore = std::shared_ptr<X509_STORE>;

// Every certificate and revocation list of the PEM text.
Result<TrustStore> trust_store_from_pem(std::string_view pem);

// The certificates and revocation lists of a PEM file, and those of a folder
// of files named by subject hash, read when a chain needs them; an empty name
// stands for none.
Result<TrustStore> trust_store_from_locations(const std::string& file, const std::string& folder);

// A store built by its first user; users that come meanwhile wait for it. A
// failed build is not kept: the next user tries again.
class SharedTrustStore {
public:
    using Build = std::function<Result<TrustStore>()>;

    explicit SharedTrustStore(Build build) : build_(std::move(build)) {}

    Result<TrustStore> get();

private:
    Build build_;
    std::mutex mutex_;
    TrustStore store_;
};

}  // namespace support::tls
