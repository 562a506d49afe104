/*
 * Builds OpenSSL certificate stores from PEM text, or from a file and a folder. Each build starts
 * from new_store, which sets the chain flags, and each later failure goes through cannot_load.
 * SharedTrustStore builds its store once under a mutex and then hands out shared references to it.
 */
#include "support/trust_store.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

#include <fmt/format.h>

namespace support::tls {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

struct InfoStackFree {
    void operator()(STACK_OF(X509_INFO) * infos) const { sk_X509_INFO_pop_free(infos, X509_INFO_free); }
};

Result<TrustStore> new_store() {
    TrustStore store(X509_STORE_new(), X509_STORE_free);
    if (!store || X509_STORE_set_flags(store.get(), X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN) != 1) {
        return fail("out of memory for the trusted roots");
    }
    return store;
}

// With the texts libcurl gives for the same failures when it loads the roots
// itself, as callers have always seen them.
std::unexpected<Error> cannot_load(std::string text) {
    // OpenSSL keeps errors in a per-thread queue, and clearing it keeps stale entries from showing
    // up in a later, unrelated call on this thread.
    ERR_clear_error();
    return fail(std::move(text));
}

}  // namespace

Result<TrustStore> trust_store_from_pem(std::string_view pem) {
    auto store = new_store();
    if (!store) return store;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    std::unique_ptr<STACK_OF(X509_INFO), InfoStackFree> infos(
        bio ? PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    int added = 0;
    // A null `infos` (buffer or parse failure) skips the loop. An entry may carry a certificate, a
    // revocation list or both, and counts once.
    for (int i = 0; infos && i < sk_X509_INFO_num(infos.get()); ++i) {
        const X509_INFO* info = sk_X509_INFO_value(infos.get(), i);
        if (info->x509 && X509_STORE_add_cert(store->get(), info->x509) != 1) return cannot_load("error importing CA certificate blob");
        if (info->crl && X509_STORE_add_crl(store->get(), info->crl) != 1) return cannot_load("error importing CA certificate blob");
        added += (info->x509 || info->crl) ? 1 : 0;
    }
    // Text with no certificate or revocation list, empty text included, fails instead of giving an
    // empty store.
    if (added == 0) return cannot_load("error importing CA certificate blob");
    return store;
}

Result<TrustStore> trust_store_from_locations(const std::string& file, const std::string& folder) {
    auto store = new_store();
    if (!store) return store;
    // With both names empty, the result is a store that holds no roots.
    if (!file.empty() && X509_STORE_load_file(store->get(), file.c_str()) != 1) {
        return cannot_load(fmt::format("error setting certificate file: {}", file));
    }
    if (!folder.empty() && X509_STORE_load_path(store->get(), folder.c_str()) != 1) {
        return cannot_load(fmt::format("error setting certificate path: {}", folder));
    }
    return store;
}

Result<TrustStore> SharedTrustStore::get() {
    // The build runs while the mutex is held, so concurrent first users wait instead of building
    // twice. A failed build returns before `store_` is set.
    std::lock_guard lock(mutex_);
    if (!store_) {
        auto built = build_();
        if (!built) return built;
        store_ = std::move(*built);
    }
    return store_;
}

}  // namespace support::tls
