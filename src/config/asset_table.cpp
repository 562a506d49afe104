/*
 * Serves the embedded local pages. embedded() gathers the compiled-in brotli streams and script
 * digests into a table. get() decompresses a page on every request through brotli_decompress.
 * csp_digests() tells the framework which script hashes a page's policy must allow. Pages are held
 * only as spans over the embedded bytes, so those bytes must outlive the table.
 */
#include "config/asset_table.hpp"

#include <brotli/decode.h>

#include "config/embedded_assets.hpp"
#include "support/log.hpp"

namespace kestrelvane::config {

namespace {

constexpr std::string_view kLogTarget = "kestrelvane_desktop_lib";

}  // namespace

support::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t size) {
    std::string out(size, '\0');
    // decoded goes in as the buffer's capacity and comes back as the number of bytes written.
    std::size_t decoded = size;
    // A stream longer than `size` does not fit and fails.
    auto status = BrotliDecoderDecompress(compressed.size(), compressed.data(), &decoded,
                                          reinterpret_cast<std::uint8_t*>(out.data()));
    if (status != BROTLI_DECODER_RESULT_SUCCESS) return support::fail("corrupt brotli stream");
    // A stream shorter than expected still decodes successfully, so this check catches it: with
    // size 100 and 90 bytes decoded, it fails here.
    if (decoded != size) return support::fail("brotli stream has the wrong length");
    return out;
}

AssetTable AssetTable::embedded() {
    Pages pages;
    for (const auto& page : embedded::pages()) {
        // If a key repeats, emplace keeps the first page and ignores the later one.
        pages.emplace(std::string(page.key), Page{{page.brotli, page.brotli_size}, page.size});
    }
    std::vector<std::string> digests(embedded::script_digests().begin(), embedded::script_digests().end());
    // The pages hold no inline script.
    PageDigests page_digests{{"/index.html", {}}, {"/capture-panel.html", {}}};
    return AssetTable(std::move(pages), std::move(digests), std::move(page_digests));
}

AssetTable::AssetTable(Pages pages, std::vector<std::string> script_digests, PageDigests page_digests)
    : pages_(std::move(pages)),
      script_digests_(std::move(script_digests)),
      page_digests_(std::move(page_digests)) {}

std::optional<std::string> AssetTable::get(std::string_view key) const {
    auto found = pages_.find(key);
    if (found == pages_.end()) return std::nullopt;
    // Nothing is cached, so every call pays for a full decompression.
    auto bytes = brotli_decompress(found->second.brotli, found->second.size);
    if (!bytes) {
        // A corrupt page is logged and then looks to the caller exactly like a missing key.
        support::log::error(kLogTarget, "embedded page " + std::string(key) + ": " + bytes.error().message);
        return std::nullopt;
    }
    return std::move(*bytes);
}

std::vector<std::string> AssetTable::keys() const {
    std::vector<std::string> out;
    out.reserve(pages_.size());
    // Keys come out in map order, sorted by byte value rather than in embedding order.
    for (const auto& [key, page] : pages_) out.push_back(key);
    return out;
}

std::vector<std::string> AssetTable::csp_digests(std::string_view key) const {
    // Every page gets the shared script digests first. A key with no entry of its own, such as an
    // unknown path, gets only those.
    std::vector<std::string> out = script_digests_;
    if (auto own = page_digests_.find(key); own != page_digests_.end()) {
        out.insert(out.end(), own->second.begin(), own->second.end());
    }
    return out;
}

}  // namespace kestrelvane::config
