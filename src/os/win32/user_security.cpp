/*
 * Supports owner-only security for files and folders: process_user_sid reads a process token's
 * user SID as text, and owner_only_security builds an SDDL string granting that SID full access
 * and parses it into a descriptor wrapped in SECURITY_ATTRIBUTES. Each Windows failure returns the
 * last error's text.
 */
#include "os/win32/user_security.hpp"

#include <cstdint>
#include <vector>

#include "os/win32/system_error.hpp"

#include <sddl.h>

namespace os::win32 {

support::Result<std::wstring> process_user_sid(HANDLE process) {
    HANDLE raw_token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw_token)) return support::fail(last_os_error_text());
    const UniqueHandle token(raw_token);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return support::fail(last_os_error_text());
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text))
        return support::fail(last_os_error_text());
    const std::unique_ptr<wchar_t, LocalMemoryFreer> owned(text);
    return std::wstring(text);
}

support::Result<OwnerOnlySecurity> owner_only_security(const std::wstring& sid, bool for_folder) {
    // P: no access inherited from the parent; OICI: files and folders made
    // inside inherit this entry.
    const std::wstring sddl = std::wstring(L"D:P(A;") + (for_folder ? L"OICI" : L"") + L";GA;;;" + sid + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return support::fail(last_os_error_text());
    OwnerOnlySecurity security;
    security.descriptor.reset(descriptor);
    security.attributes.nLength = sizeof(security.attributes);
    // The attributes point at the descriptor held in the same struct, so they are usable only
    // while that OwnerOnlySecurity lives; moving it keeps the pointer valid because the descriptor
    // itself does not move.
    security.attributes.lpSecurityDescriptor = descriptor;
    security.attributes.bInheritHandle = FALSE;
    return security;
}

}  // namespace os::win32
