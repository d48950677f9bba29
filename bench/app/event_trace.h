// The window benchmarks' account of a UI stall: which events the UI thread began during the longest gap of a
// CStallWatch, with the time from each to the next (an event's own time, with whatever ran inside it).
#pragma once

#include <wx/app.h>
#include <wx/event.h>
#include <wx/eventfilter.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "stall_watch.h"

namespace vt::bench {

/// A global event filter that keeps the start of the last events on the UI thread; the stall watch asks it for
/// the events of its longest gap. Install on the UI thread; remove before it goes.
class CEventTrace : public wxEventFilter {
public:
    using Clock = std::chrono::steady_clock;
    struct Mark {
        Clock::time_point at;
        wxEventType type = wxEVT_NULL;
        const char* target = "";
        const char* kind = "";  ///< the event's class
    };

    CEventTrace() : m_ui(std::this_thread::get_id()) { wxEvtHandler::AddFilter(this); }
    ~CEventTrace() override { wxEvtHandler::RemoveFilter(this); }
    CEventTrace(const CEventTrace&) = delete;
    CEventTrace& operator=(const CEventTrace&) = delete;

    int FilterEvent(wxEvent& event) override
    {
        if (std::this_thread::get_id() != m_ui)
            return Event_Skip;
        Mark& m = m_ring[m_next++ % m_ring.size()];
        m.at = Clock::now();
        m.type = event.GetEventType();
        wxObject* object = event.GetEventObject();
        m.target = object && object->GetClassInfo() ? ClassName(object) : "";
        m.kind = event.GetClassInfo() ? ClassName(&event) : "";
        return Event_Skip;
    }

    /// The marks from `from` to `to`, with the one before `from` (the event that was running when the gap began).
    std::vector<Mark> Between(Clock::time_point from, Clock::time_point to) const
    {
        std::vector<Mark> marks;
        const std::size_t n = std::min<std::size_t>(m_next, m_ring.size());
        for (std::size_t i = m_next - n; i < m_next; ++i) {
            const Mark& m = m_ring[i % m_ring.size()];
            if (m.at > to)
                break;
            if (m.at >= from || marks.empty())
                marks.push_back(m);
            else
                marks.back() = m;
        }
        return marks;
    }

    /// The readable name of an event type (the common ones), else its number.
    static std::string TypeName(wxEventType type)
    {
        struct Name {
            wxEventType type;
            const char* name;
        };
        const Name names[] = {
            {wxEVT_PAINT, "paint"},       {wxEVT_ERASE_BACKGROUND, "erase"},    {wxEVT_IDLE, "idle"},
            {wxEVT_TIMER, "timer"},       {wxEVT_SIZE, "size"},                 {wxEVT_ASYNC_METHOD_CALL, "call-after"},
            {wxEVT_MOTION, "motion"},     {wxEVT_TREE_DELETE_ITEM, "tree-delete-item"},
            {wxEVT_UPDATE_UI, "update-ui"}, {wxEVT_THREAD, "thread"},          {wxEVT_SET_CURSOR, "set-cursor"},
            {wxEVT_TREE_ITEM_EXPANDING, "tree-expanding"}, {wxEVT_TREE_ITEM_EXPANDED, "tree-expanded"},
            {wxEVT_TREE_SEL_CHANGING, "tree-sel-changing"}, {wxEVT_TREE_SEL_CHANGED, "tree-sel-changed"},
            {wxEVT_SHOW, "show"}, {wxEVT_MOVE, "move"}, {wxEVT_ENTER_WINDOW, "enter"}, {wxEVT_LEAVE_WINDOW, "leave"},
            {wxEVT_SET_FOCUS, "set-focus"}, {wxEVT_KILL_FOCUS, "kill-focus"}, {wxEVT_NC_PAINT, "nc-paint"},
            {wxEVT_SCROLLWIN_THUMBTRACK, "scroll-thumb"}, {wxEVT_SCROLLWIN_THUMBRELEASE, "scroll-release"},
            {wxEVT_INIT_DIALOG, "init-dialog"}, {wxEVT_ACTIVATE, "activate"}, {wxEVT_ACTIVATE_APP, "activate-app"},
            {wxEVT_DPI_CHANGED, "dpi"}, {wxEVT_SYS_COLOUR_CHANGED, "sys-colour"}, {wxEVT_CHILD_FOCUS, "child-focus"},
        };
        for (const Name& n : names)
            if (n.type == type)
                return n.name;
        return "type " + std::to_string(type);
    }

private:
    static const char* ClassName(wxObject* object)
    {
        static thread_local std::string name;
        name = wxString(object->GetClassInfo()->GetClassName()).ToStdString();
        return Intern(name);
    }
    static const char* Intern(const std::string& name)
    {
        static std::vector<std::string> names;
        for (const std::string& n : names)
            if (n == name)
                return n.c_str();
        names.reserve(256);
        if (names.size() == names.capacity())
            return "";
        names.push_back(name);
        return names.back().c_str();
    }

    std::thread::id m_ui;
    std::array<Mark, 4096> m_ring{};
    std::size_t m_next = 0;
};

/// A stall watch that also keeps the events of its longest gap from a CEventTrace.
class CTracedStallWatch : public CStallWatch {
public:
    /// Without a trace (null) it is a plain stall watch.
    explicit CTracedStallWatch(const CEventTrace* trace) : m_trace(trace) {}
    void Notify() override
    {
        const auto before = Longest();
        const auto last = LastTick();
        CStallWatch::Notify();
        if (m_trace && Longest() > before) {
            m_end = Clock::now();
            m_marks = m_trace->Between(last, m_end);
        }
    }
    /// Prints the events of the longest gap, the longest first few.
    void Print(const char* what) const
    {
        if (!m_trace)
            return;
        std::printf("  %s: events in the longest stall:\n", what);
        for (std::size_t i = 0; i < m_marks.size(); ++i) {
            const auto end = i + 1 < m_marks.size() ? m_marks[i + 1].at : m_end;
            const double ms = std::chrono::duration<double, std::milli>(end - m_marks[i].at).count();
            if (ms >= 2.0 || m_marks.size() <= 40)
                std::printf("    %7.1f ms  %s (%s) %s\n", ms, CEventTrace::TypeName(m_marks[i].type).c_str(),
                            m_marks[i].kind, m_marks[i].target);
        }
    }

private:
    const CEventTrace* m_trace;
    std::vector<CEventTrace::Mark> m_marks;
    Clock::time_point m_end{};
};

}  // namespace vt::bench
