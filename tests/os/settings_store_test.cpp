/*
 * Writes values through one CSettingsStore, destroys it, then reads them back through a second
 * store on the same file. It checks that integers, non-ASCII strings and a key in the empty
 * section survive, and that missing keys give the default passed in. The "cfg" folder is never
 * created by the test, so the values surviving shows the store makes it.
 */
#include "os/settings_store.h"
#include "os/text_convert.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(SettingsStore, ValuesSurviveARestartOfTheStore)
{
    test::TempDir dir;
    const std::wstring file = FromFsPath(dir / "cfg" / "settings.ini");
    {
        CSettingsStore store(L"Velmora Tidewell-x64 v2.0", file);
        // Before any write, GetInt returns the default and HasValue is false.
        EXPECT_EQ(store.GetInt(L"BCGWorkspace", L"ApplicationLook", 215), 215);
        EXPECT_FALSE(store.HasValue(L"BCGWorkspace", L"ApplicationLook"));
        EXPECT_TRUE(store.SetInt(L"BCGWorkspace", L"ApplicationLook", 212));
        EXPECT_TRUE(store.SetString(L"", L"ProductPageUrl", L"https://example.invalid/ünï"));
        EXPECT_TRUE(store.SetString(L"Profile", L"Stores", L"a;b"));
    }
    CSettingsStore again(L"Velmora Tidewell-x64 v2.0", file);
    EXPECT_TRUE(again.HasValue(L"BCGWorkspace", L"ApplicationLook"));
    EXPECT_EQ(again.GetInt(L"BCGWorkspace", L"ApplicationLook", 215), 212);
    EXPECT_EQ(again.GetString(L"", L"ProductPageUrl", L""), L"https://example.invalid/ünï");
    EXPECT_EQ(again.GetString(L"Profile", L"Stores", L""), L"a;b");
    EXPECT_EQ(again.GetString(L"Profile", L"Missing", L"default"), L"default");
}

}  // namespace
}  // namespace vt
