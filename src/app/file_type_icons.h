// Small file-type icons for attachment names: one image list, an index per file name.
#pragma once

#include <wx/imaglist.h>

#include <string>

namespace vt {

/// UI thread only. Stands in for the shell's system image list: icons chosen by the file name's extension.
class CUseShGetFileInfo {
public:
    virtual ~CUseShGetFileInfo() = default;

    /// The program-wide image list of small (16 x 16) file-type icons; it lives until the program ends.
    wxImageList* GetSystemImageList(bool small);
    /// The index of the icon for a file of this name; the file need not exist.
    int GetIconIndex(const std::wstring& fileName, bool small);
};

}  // namespace vt
