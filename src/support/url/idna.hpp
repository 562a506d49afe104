#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace support::url {

// "domain to ASCII" with beStrict false: UTS #46 non-transitional processing with CheckBidi and
// CheckJoiners, without CheckHyphens, STD3 rules or DNS length limits, then the forbidden-domain
// check. ASCII labels without an "xn--" prefix are only lower-cased; other labels go through
// libidn2, which still applies its own hyphen and label-length rules to them.
// `domain` must be valid UTF-8. Nothing when the domain is refused.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace support::url
