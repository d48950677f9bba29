// Owners of GLib and GMime results handed over with their reference ("transfer full"): GObjects, g_malloc'd
// strings and GDateTime values. The one set of such owners for the MIME reader, the import and the preview.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <utility>

namespace vt {

/// Holds one reference of a GObject and drops it on destruction. Borrowed ("transfer none") results are not put
/// in one, except through Ref, which takes a reference of its own.
template <class T>
class CGObjectPtr {
public:
    CGObjectPtr() = default;
    /// Takes over a reference the caller owns (a "transfer full" result); null is allowed.
    explicit CGObjectPtr(T* owned) : m_p(owned) {}
    ~CGObjectPtr() { Reset(); }
    CGObjectPtr(const CGObjectPtr& other) : m_p(other.m_p) { if (m_p) g_object_ref(m_p); }
    CGObjectPtr& operator=(const CGObjectPtr& other)
    {
        CGObjectPtr copy(other);
        std::swap(m_p, copy.m_p);
        return *this;
    }
    CGObjectPtr(CGObjectPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CGObjectPtr& operator=(CGObjectPtr&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    /// A new reference to a borrowed object.
    static CGObjectPtr Ref(T* borrowed)
    {
        if (borrowed)
            g_object_ref(borrowed);
        return CGObjectPtr(borrowed);
    }
    /// Drops the reference held and takes over `owned` (null is allowed).
    void Reset(T* owned = nullptr)
    {
        if (m_p)
            g_object_unref(m_p);
        m_p = owned;
    }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

/// Holds a g_malloc'd string ("transfer full" char*); null is allowed.
class CGText {
public:
    explicit CGText(char* owned) : m_p(owned) {}
    ~CGText() { g_free(m_p); }
    CGText(const CGText&) = delete;
    CGText& operator=(const CGText&) = delete;
    const char* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    char* m_p = nullptr;
};

/// Holds a GDateTime reference; null is allowed.
class CGDateTime {
public:
    explicit CGDateTime(GDateTime* owned) : m_p(owned) {}
    ~CGDateTime()
    {
        if (m_p)
            g_date_time_unref(m_p);
    }
    CGDateTime(const CGDateTime&) = delete;
    CGDateTime& operator=(const CGDateTime&) = delete;
    GDateTime* Get() const { return m_p; }

private:
    GDateTime* m_p = nullptr;
};

}  // namespace vt
