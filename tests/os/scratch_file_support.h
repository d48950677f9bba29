// Helpers of the scratch-file tests: a folder of the test's own, a file's bytes, and one use of a scratch file.
#pragma once

#include "os/scratch_file.h"
#include "os/text_convert.h"

#include "os/file_system.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace vt::test {

inline std::string Contents(const std::wstring& path)
{
    std::ifstream in(ToFsPath(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/// Writes `text` as the file's new contents.
inline bool Write(CScratchFile& file, const std::string& text)
{
    return file.Begin() && file.Append(text.data(), text.size()) && file.End();
}

/// A fresh folder of its own for each test, removed afterwards.
class CScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() / ("vt-scratch-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    /// The folder, with a trailing separator.
    std::wstring Folder() const { return WithTrailingSeparator(FromFsPath(dir)); }
    std::filesystem::path dir;
};

}  // namespace vt::test
