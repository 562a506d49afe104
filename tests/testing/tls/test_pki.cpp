/*
 * Builds a fresh PKI for TLS tests: a self-signed P-256 CA and a server certificate it signs,
 * whose subject-alternative names come from the caller, with the CA certificate written as PEM for
 * clients to trust. Each OpenSSL step that is checked goes through check, so make_test_pki returns
 * a whole PKI or throws std::runtime_error. TempDir gives a unique folder for that PEM and deletes
 * it along with its contents.
 */
#include "testing/tls/test_pki.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testing_tls {
namespace {

// Turns each failed step into an exception carrying a short label, so callers never see a
// half-built PKI.
void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what);
}

PkeyPtr make_key() {
    PkeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "key generation");
    return key;
}

// The context holds both issuer and subject so that values such as "hash" and "keyid:always" can
// be worked out; for the self-signed CA both are the same certificate.
void add_extension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    check(ext != nullptr, "extension");
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    check(added, "adding extension");
}

// Produces an unsigned certificate valid from an hour ago until a day from now; with no issuer its
// issuer name is its own subject. The value 2 selects X.509 version 3, which extensions require.
X509Ptr make_cert(const char* common_name, EVP_PKEY* key, X509* issuer, long serial) {
    X509Ptr cert(X509_new());
    check(cert != nullptr, "certificate allocation");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                               -1, 0);
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

}  // namespace

// mkdtemp replaces the XXXXXX in place, so the buffer holds the created folder's path afterwards.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-test-XXXXXX").string();
    check(mkdtemp(pattern.data()) != nullptr, "temporary folder");
    path_ = pattern;
}

// Uses the error_code overload so the destructor never throws, even if the folder is already gone.
TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

TestPki make_test_pki(const std::filesystem::path& folder, const std::vector<std::string>& server_names) {
    TestPki pki;
    pki.ca_key = make_key();
    pki.ca_cert = make_cert("Kestrelvane Test CA", pki.ca_key.get(), nullptr, 1);
    add_extension(pki.ca_cert.get(), pki.ca_cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(pki.ca_cert.get(), pki.ca_cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    add_extension(pki.ca_cert.get(), pki.ca_cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(pki.ca_cert.get(), pki.ca_key.get(), EVP_sha256()) > 0, "CA signature");

    pki.server_key = make_key();
    pki.server_cert = make_cert("test server", pki.server_key.get(), pki.ca_cert.get(), 2);
    add_extension(pki.server_cert.get(), pki.ca_cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    add_extension(pki.server_cert.get(), pki.ca_cert.get(), NID_ext_key_usage, "serverAuth");
    add_extension(pki.server_cert.get(), pki.ca_cert.get(), NID_authority_key_identifier, "keyid:always");
    std::string names;
    for (const auto& entry : server_names) names += (names.empty() ? "" : ",") + entry;
    add_extension(pki.server_cert.get(), pki.ca_cert.get(), NID_subject_alt_name, names);
    check(X509_sign(pki.server_cert.get(), pki.ca_key.get(), EVP_sha256()) > 0, "server signature");

    // The file is closed before the write result is checked, so a failed write still leaves no
    // open handle; the keys stay only in memory.
    pki.ca_file = folder / "ca.pem";
    FILE* out = std::fopen(pki.ca_file.c_str(), "w");
    check(out != nullptr, "CA file");
    const bool written = PEM_write_X509(out, pki.ca_cert.get()) == 1;
    std::fclose(out);
    check(written, "CA PEM");
    return pki;
}

}  // namespace testing_tls
