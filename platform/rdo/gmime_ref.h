// Owners for GLib and GMime objects handed over with their reference ("transfer full").
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <utility>

namespace vt::rdo {

/// Holds one reference to a GObject and drops it when destroyed or reset. Borrowed ("transfer none")
/// pointers are never put in one of these.
template <class T>
class GRef {
public:
    GRef() = default;
    explicit GRef(T* owned) : m_p(owned) {}
    ~GRef() { reset(); }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    GRef(GRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    GRef& operator=(GRef&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    void reset(T* owned = nullptr)
    {
        if (m_p)
            g_object_unref(m_p);
        m_p = owned;
    }
    T* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

/// Holds a g_malloc'd string ("transfer full" char*).
class GString8 {
public:
    explicit GString8(char* owned) : m_p(owned) {}
    ~GString8() { g_free(m_p); }
    GString8(const GString8&) = delete;
    GString8& operator=(const GString8&) = delete;
    const char* get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    char* m_p = nullptr;
};

/// Holds a GDateTime reference.
class GDateRef {
public:
    explicit GDateRef(GDateTime* owned) : m_p(owned) {}
    ~GDateRef()
    {
        if (m_p)
            g_date_time_unref(m_p);
    }
    GDateRef(const GDateRef&) = delete;
    GDateRef& operator=(const GDateRef&) = delete;
    GDateTime* get() const { return m_p; }

private:
    GDateTime* m_p = nullptr;
};

}  // namespace vt::rdo
