/*
 * Parses the built-in root bundle as PEM and checks that it holds more than a hundred
 * certificates, each with subject equal to issuer.
 */
#include "support/ca_roots.hpp"

#include <gtest/gtest.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

TEST(BuiltInCaRoots, AreManyParseableSelfSignedCertificates) {
    const auto pem = support::builtin_ca_roots_pem();
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    ASSERT_NE(bio, nullptr);
    int count = 0;
    int self_issued = 0;
    // The loop ends at the first entry that does not parse as a certificate, so only certificates
    // before it are counted.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        ++count;
        if (X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)) == 0) ++self_issued;
        X509_free(cert);
    }
    BIO_free(bio);
    // The public root list has well over a hundred roots, all self-issued.
    EXPECT_GT(count, 100);
    EXPECT_EQ(self_issued, count);
}

}  // namespace
