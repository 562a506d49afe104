#pragma once

// Owning handles for GLib and GObject values.

#include <glib-object.h>

#include <memory>
#include <utility>

namespace framework::gtk {

// One strong reference to a GObject.
template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    // Takes over a reference the caller owns (a "transfer full" result).
    static ObjectRef adopt(T* object) { return ObjectRef(object); }
    // Owns a newly made widget: its floating reference becomes this one.
    static ObjectRef sink(T* object) { return ObjectRef(static_cast<T*>(g_object_ref_sink(object))); }
    // Adds a reference of its own.
    static ObjectRef retain(T* object) {
        if (object) g_object_ref(object);
        return ObjectRef(object);
    }

    ObjectRef(const ObjectRef& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    ObjectRef(ObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ObjectRef& operator=(ObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ObjectRef() {
        if (object_) g_object_unref(object_);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit ObjectRef(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesDeleter {
    void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesDeleter>;

}  // namespace framework::gtk
