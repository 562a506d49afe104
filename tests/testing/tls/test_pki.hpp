#pragma once

// A throw-away certificate authority and a server certificate it signs, made
// with OpenSSL for loopback TLS tests.

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace testing_tls {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

// A folder removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct TestPki {
    PkeyPtr ca_key;
    X509Ptr ca_cert;
    PkeyPtr server_key;
    X509Ptr server_cert;
    std::filesystem::path ca_file;  // the CA certificate as PEM
};

// Server certificate for the given subject-alternative names, e.g.
// {"IP:127.0.0.1"}; the CA PEM is written into `folder`. Throws on failure.
TestPki make_test_pki(const std::filesystem::path& folder, const std::vector<std::string>& server_names);

}  // namespace testing_tls
