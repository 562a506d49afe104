#pragma once

// What the local-page protocol reads the embedded pages through.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

class AssetProvider {
public:
    virtual ~AssetProvider() = default;

    // The file under its path key ("/" + file name), decompressed; nothing
    // when no file has that key.
    virtual std::optional<std::string> get(std::string_view key) const = 0;

    // Every path key, in key order.
    virtual std::vector<std::string> keys() const = 0;

    // CSP source expressions to add to `script-src` when serving the HTML
    // page `key`: the script digests, then the page's own digests.
    virtual std::vector<std::string> csp_digests(std::string_view key) const = 0;
};

}  // namespace framework
