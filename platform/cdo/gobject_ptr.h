// Owner of one GObject reference (for results GMime hands over with their reference).
#pragma once

#include <glib-object.h>

#include <utility>

namespace vt {

/// Holds one reference of a GObject and drops it on destruction. Borrowed results are not put in one.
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
    void Reset()
    {
        if (m_p)
            g_object_unref(m_p);
        m_p = nullptr;
    }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace vt
