#include "support/url/idna.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "support/url/ascii.hpp"
#include "support/url/host.hpp"

namespace support::url {
namespace {

// What ICU reports but the URL Standard turns off: CheckHyphens and VerifyDnsLength.
constexpr std::uint32_t kIgnoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                         UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                         UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// One immutable converter for the process; ICU allows concurrent use of it.
const UIDNA* converter() {
    static const UIDNA* const idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* opened = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
            &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return idna;
}

using IcuConversion = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

// Runs one of ICU's UTF-8 conversions and gives its result and the errors it recorded; nothing
// when ICU fails outright.
std::optional<std::string> convert(IcuConversion conversion, std::string_view text, std::uint32_t& errors) {
    const UIDNA* idna = converter();
    if (idna == nullptr || text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    const auto length = static_cast<int32_t>(text.size());
    std::string out(std::max<std::size_t>(text.size() * 2, 64), '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        UErrorCode status = U_ZERO_ERROR;
        const int32_t written =
            conversion(idna, text.data(), length, out.data(), static_cast<int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(written));
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        out.resize(static_cast<std::size_t>(written));
        errors = info.errors;
        return out;
    }
    return std::nullopt;
}

bool starts_with_ace_prefix(std::string_view label) {
    return label.size() >= 4 && detail::equals_ascii_ci(label.substr(0, 4), "xn--");
}

// Without CheckHyphens, a Punycode label must not decode to one that again starts with "xn--".
// ICU folds that into its hyphen error, so only a domain with that error needs the closer look.
bool decodes_to_ace_prefix(std::string_view ascii) {
    std::uint32_t errors = 0;
    const auto unicode = convert(uidna_nameToUnicodeUTF8, ascii, errors);
    if (!unicode) return true;
    for (std::size_t start = 0;;) {
        const std::size_t dot = unicode->find('.', start);
        const std::string_view label =
            std::string_view(*unicode).substr(start, dot == std::string::npos ? dot : dot - start);
        if (starts_with_ace_prefix(label)) return true;
        if (dot == std::string::npos) return false;
        start = dot + 1;
    }
}

std::optional<std::string> unicode_to_ascii(std::string_view domain) {
    std::uint32_t errors = 0;
    auto ascii = convert(uidna_nameToASCII_UTF8, domain, errors);
    if (!ascii || (errors & ~kIgnoredErrors) != 0) return std::nullopt;
    if ((errors & UIDNA_ERROR_HYPHEN_3_4) != 0 && decodes_to_ace_prefix(*ascii)) return std::nullopt;
    return ascii;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    if (detail::is_ascii(domain)) {
        // An ASCII domain is only lower-cased; its "xn--" labels are kept as they are.
        result.resize(domain.size());
        for (std::size_t i = 0; i < domain.size(); ++i) result[i] = detail::to_ascii_lower(domain[i]);
    } else if (auto ascii = unicode_to_ascii(domain)) {
        result = std::move(*ascii);
    } else {
        return std::nullopt;
    }
    if (result.empty()) return std::nullopt;
    for (char c : result) {
        if (is_forbidden_domain_code_point(c)) return std::nullopt;
    }
    return result;
}

}  // namespace support::url
