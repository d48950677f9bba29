#include "cdo/gmime_library.h"

#include <gmime/gmime.h>

#include <mutex>

namespace vt {

namespace {
std::once_flag g_gmimeOnce;
std::mutex g_gmimeCountLock;   // g_mime_init/g_mime_shutdown keep a plain counter
}  // namespace

void EnsureGMimeInitialised()
{
    std::call_once(g_gmimeOnce, [] {
        std::lock_guard<std::mutex> lock(g_gmimeCountLock);
        g_mime_init();   // held until the process ends
    });
}

CGMimeScope::CGMimeScope()
{
    EnsureGMimeInitialised();
    std::lock_guard<std::mutex> lock(g_gmimeCountLock);
    g_mime_init();
}

CGMimeScope::~CGMimeScope()
{
    std::lock_guard<std::mutex> lock(g_gmimeCountLock);
    g_mime_shutdown();
}

}  // namespace vt
