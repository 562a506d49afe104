/*
 * Gives each kind of Windows handle or system-allocated buffer a move-only owner that frees it
 * with the matching system call when it goes out of scope. UniqueHandle is written out because a
 * kernel handle has two empty values. The others are unique_ptr types with a deleter; a null
 * pointer means empty, and no deleter runs for it.
 */
#pragma once

// Owners of Windows handles and system-allocated memory.

#include <memory>
#include <type_traits>

#include "os/win32/windows_api.hpp"

#include <objbase.h>
#include <wincred.h>

namespace os::win32 {

// A kernel object handle; both null and INVALID_HANDLE_VALUE hold none.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    // Closes any handle held here before taking the other's. A self-move is skipped so the handle
    // is not closed and then kept.
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    // After release the caller owns the handle and must close it; this object holds null.
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle = nullptr) {
        // Only a valid handle is closed, so resetting an empty or INVALID_HANDLE_VALUE holder
        // makes no call.
        if (*this) ::CloseHandle(handle_);
        handle_ = handle;
    }

private:
    HANDLE handle_ = nullptr;
};

struct LocalMemoryFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

struct RegKeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using UniqueRegKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegKeyCloser>;

struct CredentialFreer {
    void operator()(CREDENTIALW* credential) const { ::CredFree(credential); }
};
using UniqueCredential = std::unique_ptr<CREDENTIALW, CredentialFreer>;

struct CoTaskMemFreer {
    void operator()(void* memory) const { ::CoTaskMemFree(memory); }
};
using UniqueCoTaskString = std::unique_ptr<wchar_t, CoTaskMemFreer>;

struct IconDestroyer {
    void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

struct GdiObjectDeleter {
    void operator()(HBITMAP bitmap) const { ::DeleteObject(bitmap); }
};
using UniqueBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, GdiObjectDeleter>;

struct DcDeleter {
    void operator()(HDC dc) const { ::DeleteDC(dc); }
};
using UniqueDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;

}  // namespace os::win32
