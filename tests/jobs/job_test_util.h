// Helpers of the jobs tests: a folder of small files and a message target that records what a job sends.
#pragma once

#include "jobs/job_messages.h"
#include "os/binary_file.h"
#include "os/file_system.h"
#include "os/message_target.h"
#include "os/text_convert.h"
#include "os/user_messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace vt::test {

/// A fresh folder (with a trailing separator) under the system's temporary folder, removed afterwards.
class CJobDir {
public:
    CJobDir()
    {
        static std::atomic<int> counter{0};
        static const unsigned run = std::random_device{}();
        m_path = SystemTempFolder() + L"vt_jobs_" + std::to_wstring(run) + L"_" + std::to_wstring(counter++) +
                 kPathSeparator;
        std::filesystem::create_directories(ToFsPath(m_path));
    }
    ~CJobDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(ToFsPath(m_path), ec);
    }
    CJobDir(const CJobDir&) = delete;
    CJobDir& operator=(const CJobDir&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }

    std::wstring Write(const std::wstring& name, const std::string& bytes) const
    {
        const std::wstring path = m_path + name;
        std::filesystem::create_directories(ToFsPath(path).parent_path());
        CBinaryFile file;
        EXPECT_TRUE(file.CreateWrite(path));
        EXPECT_TRUE(file.Write(bytes.data(), bytes.size()));
        return path;
    }

private:
    std::wstring m_path;
};

/// The whole content of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::wstring& path)
{
    CBinaryFile file;
    if (!file.OpenRead(path))
        return {};
    std::string bytes(static_cast<std::size_t>(file.GetLength()), '\0');
    bytes.resize(file.Read(bytes.data(), bytes.size()));
    return bytes;
}

/// Records the messages a job sends, with the texts of the text messages. Any thread may send.
class CRecordingTarget : public CMessageTarget {
public:
    struct Message {
        unsigned msg;
        WPARAM wParam;
        LPARAM lParam;
        std::wstring text;
    };

    LRESULT OnMessage(unsigned msg, WPARAM wParam, LPARAM lParam) override
    {
        std::function<void(const Message&)> hook;
        Message last{};
        {
            std::lock_guard lock(m_mutex);
            if (msg == WM_APPEND_LOG_LINES && lParam) {
                // Lines handed over together are recorded as the log lines they become.
                for (const std::wstring& line : *reinterpret_cast<const std::vector<std::wstring>*>(lParam))
                    m_messages.push_back(Message{WM_APPEND_LOG, 0, 0, line});
                return 1;
            }
            Message m{msg, wParam, lParam, {}};
            if (msg == WM_APPEND_LOG || msg == WM_SET_CAPTION_TEXT || msg == WM_NAVIGATE_PREVIEW ||
                msg == WM_SHOW_JOB_MESSAGE)
                m.text = MessageText(lParam, std::wstring());
            m_messages.push_back(m);
            hook = m_hook;
            if (hook)
                last = m;
        }
        if (hook)
            hook(last);
        return 1;
    }

    /// Runs `hook` for every message as it arrives.
    void OnEach(std::function<void(const Message&)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_hook = std::move(hook);
    }

    std::vector<Message> Messages() const
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    /// The texts of every message `msg`, in order.
    std::vector<std::wstring> Texts(unsigned msg) const
    {
        std::vector<std::wstring> out;
        for (const auto& m : Messages())
            if (m.msg == msg)
                out.push_back(m.text);
        return out;
    }
    /// The wParam of every message `msg`, in order.
    std::vector<WPARAM> Params(unsigned msg) const
    {
        std::vector<WPARAM> out;
        for (const auto& m : Messages())
            if (m.msg == msg)
                out.push_back(m.wParam);
        return out;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Message> m_messages;
    std::function<void(const Message&)> m_hook;
};

}  // namespace vt::test
