#include "single_instance.h"
#include "file_system.h"

#include <atomic>
#include <cwctype>
#include <wx/defs.h>
#include <wx/string.h>
#include <wx/snglinst.h>

namespace vt {
namespace {

// A lock-file name made of the letters and digits of the lock's name.
wxString LockFileName(const std::wstring& name)
{
    std::wstring file = L"velmora-lock-";
    for (wchar_t c : name)
        file += (c < 0x80 && std::iswalnum(static_cast<wint_t>(c))) ? static_cast<wchar_t>(std::towlower(c)) : L'_';
    return wxString(file.c_str());
}

/// Objects of this process that hold their lock.
std::atomic<int> g_held{0};

}  // namespace

CSingleInstanceMutex::CSingleInstanceMutex(const std::wstring& name)
    : m_checker(std::make_unique<wxSingleInstanceChecker>())
{
    // The lock lives in the system's temporary folder so that every user of the machine shares it.
    if (m_checker->Create(LockFileName(name), wxString(SystemTempFolder().c_str()))) {
        m_alreadyRunning = m_checker->IsAnotherRunning();
        m_held = !m_alreadyRunning;
        if (m_held)
            ++g_held;
    }
}

CSingleInstanceMutex::~CSingleInstanceMutex()
{
    if (m_held)
        --g_held;
}

bool CSingleInstanceMutex::HeldInThisProcess()
{
    return g_held.load() > 0;
}

}  // namespace vt
