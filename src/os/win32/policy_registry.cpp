/*
 * Reads text policy values from the machine-wide key kPolicyKeyPath. read_policy_value converts
 * the name and opens the key read-only on each call. query_value then fetches the raw bytes, and
 * registry_text decodes them. A bad name, a missing key or value, a read error or a non-text type
 * all give nullopt.
 */
#include "os/win32/policy_registry.hpp"

#include <algorithm>
#include <vector>

#include "os/win32/handles.hpp"
#include "os/win32/utf16.hpp"
#include "os/win32/windows_api.hpp"

namespace os::win32 {
namespace {

constexpr DWORD kInitialBufferSize = 2048;

struct RawValue {
    DWORD type = 0;
    std::vector<std::uint8_t> data;
};

std::optional<RawValue> query_value(HKEY key, const std::wstring& name) {
    std::vector<std::uint8_t> buffer(kInitialBufferSize);
    for (;;) {
        DWORD type = 0;
        auto size = static_cast<DWORD>(buffer.size());
        const LSTATUS status = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // The value may grow between two calls; ask again as often as told.
            buffer.resize(std::max<std::size_t>(size, buffer.size() + 1));
            continue;
        }
        if (status != ERROR_SUCCESS) return std::nullopt;
        buffer.resize(size);
        return RawValue{type, std::move(buffer)};
    }
}

}  // namespace

std::optional<std::string> registry_text(std::uint32_t type, std::span<const std::uint8_t> data) {
    if (type != kRegSz && type != kRegExpandSz && type != kRegMultiSz) return std::nullopt;
    std::wstring units;
    units.reserve(data.size() / 2);
    // Bytes pair up little-endian, so 41 00 42 00 00 00 gives "AB" once the trailing NULs are
    // trimmed. The i + 1 bound drops an odd last byte.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2)
        units.push_back(static_cast<wchar_t>(data[i] | (data[i + 1] << 8)));
    while (!units.empty() && units.back() == L'\0') units.pop_back();
    std::string text = from_utf16_lossy(units);
    // A list "a\0b\0\0" has its trailing NULs trimmed to "a\0b" and then becomes "a\nb".
    if (type == kRegMultiSz) std::replace(text.begin(), text.end(), '\0', '\n');
    return text;
}

std::optional<std::string> read_policy_value(std::string_view name) {
    auto wide_name = to_utf16(name);
    if (!wide_name) return std::nullopt;

    HKEY raw_key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPolicyKeyPath, 0, KEY_READ, &raw_key) != ERROR_SUCCESS)
        return std::nullopt;
    const UniqueRegKey key(raw_key);

    auto value = query_value(key.get(), *wide_name);
    if (!value) return std::nullopt;
    return registry_text(value->type, value->data);
}

}  // namespace os::win32
