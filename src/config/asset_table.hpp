#pragma once

// The embedded local pages, stored brotli-compressed, with the CSP digests
// of their scripts. The framework serves them through its asset-provider
// interface.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/asset_provider.hpp"
#include "support/error.hpp"

namespace kestrelvane::config {

class AssetTable final : public framework::AssetProvider {
public:
    struct Page {
        std::span<const std::uint8_t> brotli;
        std::size_t size = 0;  // decompressed
    };
    using Pages = std::map<std::string, Page, std::less<>>;
    using PageDigests = std::map<std::string, std::vector<std::string>, std::less<>>;

    // The table compiled into the program.
    static AssetTable embedded();

    AssetTable(Pages pages, std::vector<std::string> script_digests, PageDigests page_digests);

    std::optional<std::string> get(std::string_view key) const override;
    std::vector<std::string> keys() const override;
    std::vector<std::string> csp_digests(std::string_view key) const override;

    // 'sha256-<base64>' of each script, in page order.
    const std::vector<std::string>& script_digests() const { return script_digests_; }
    const Pages& pages() const { return pages_; }

private:
    Pages pages_;
    std::vector<std::string> script_digests_;
    PageDigests page_digests_;
};

// Decompresses a brotli stream that must yield exactly `size` bytes.
support::Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t size);

}  // namespace kestrelvane::config
