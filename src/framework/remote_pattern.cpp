/*
 * Compiles a URL pattern text once and keeps the compiled form behind a shared pointer to a const
 * Compiled, so copies of a RemotePattern reuse it; accepts parses a URL and tests it against that
 * form.
 */
#include <utility>

#include "framework/acl.hpp"
#include "support/url/url.hpp"
#include "support/url/url_pattern.hpp"

namespace framework {

class RemotePattern::Compiled {
public:
    explicit Compiled(support::url::UrlPattern pattern) : pattern(std::move(pattern)) {}
    support::url::UrlPattern pattern;
};

RemotePattern::RemotePattern(std::string text, std::shared_ptr<const Compiled> compiled)
    : text_(std::move(text)), compiled_(std::move(compiled)) {}

support::Result<RemotePattern> RemotePattern::compile(std::string text) {
    auto pattern = support::url::UrlPattern::compile(text);
    if (!pattern) return std::unexpected(pattern.error());
    return RemotePattern(std::move(text), std::make_shared<const Compiled>(std::move(*pattern)));
}

bool RemotePattern::accepts(std::string_view text) const {
    // With no compiled pattern, every URL is refused.
    if (!compiled_) return false;
    auto url = support::url::parse(text);
    // Text that does not parse as a URL is refused rather than reported as an error.
    return url && compiled_->pattern.matches(*url);
}

}  // namespace framework
