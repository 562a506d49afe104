#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace support::url {

// "domain to ASCII" with beStrict false, then the forbidden-domain check. A domain that is all
// ASCII is only lower-cased; any other goes through ICU's UTS #46 ToASCII, non-transitional, with
// CheckBidi and CheckJoiners and without CheckHyphens, STD3 rules or DNS length limits.
// `domain` must be valid UTF-8. Nothing when the domain is refused.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace support::url
