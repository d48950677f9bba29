// Helpers of the mailbox tests: a temporary folder with small files, and a target that records messages.
#pragma once

#include "os/binary_file.h"
#include "os/busy_flag.h"
#include "os/file_system.h"
#include "os/message_target.h"
#include "os/text_convert.h"
#include "os/user_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vt::test {

/// A fresh folder under the system's temporary folder, removed with everything in it.
class CTempDir {
public:
    CTempDir()
    {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        static const unsigned run = std::random_device{}();
        std::string name = "vt_mailbox_" + std::to_string(run) + "_" + std::to_string(counter++);
        if (info)
            name += std::string("_") + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_path = SystemTempFolder() + FromUtf8(name) + kPathSeparator;
        std::filesystem::create_directories(ToFsPath(m_path));
    }
    ~CTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(ToFsPath(m_path), ec);
    }
    CTempDir(const CTempDir&) = delete;
    CTempDir& operator=(const CTempDir&) = delete;

    const std::wstring& Path() const { return m_path; }

    /// Writes `bytes` to a file of that name in the folder and returns its path.
    std::wstring Write(const std::string& name, const std::string& bytes) const
    {
        const std::wstring path = m_path + FromUtf8(name);
        CBinaryFile file;
        EXPECT_TRUE(file.CreateWrite(path));
        EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
        return path;
    }

private:
    std::wstring m_path;
};

/// Records every message; can run an action when the n-th progress position arrives.
class CRecordingTarget : public CMessageTarget {
public:
    struct Message {
        unsigned msg;
        WPARAM wParam;
        LPARAM lParam;
        bool operator==(const Message&) const = default;
    };

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        m_messages.push_back({msg, wParam, lParam});
        if (msg == WM_SET_PROGRESS_POS && ++m_positions == m_actionAt && m_action)
            m_action(wParam);
        return 1;
    }

    /// Runs `action(per-mille value)` when the `n`-th WM_SET_PROGRESS_POS arrives (counted from 1).
    void OnPosition(int n, std::function<void(WPARAM)> action)
    {
        m_actionAt = n;
        m_action = std::move(action);
    }

    /// The wParam of every WM_SET_PROGRESS_POS, in order.
    std::vector<WPARAM> Positions() const
    {
        std::vector<WPARAM> out;
        for (const auto& m : m_messages)
            if (m.msg == WM_SET_PROGRESS_POS)
                out.push_back(m.wParam);
        return out;
    }

    const std::vector<Message>& Messages() const { return m_messages; }

private:
    std::vector<Message> m_messages;
    int m_positions = 0;
    int m_actionAt = 0;
    std::function<void(WPARAM)> m_action;
};

/// Sets the busy flag for the life of the object (as a running job does) and clears it afterwards.
class CBusyScope {
public:
    CBusyScope() { ProcessBusyFlag().Set(1); }
    ~CBusyScope() { ProcessBusyFlag().Set(0); }
};

inline std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

}  // namespace vt::test
