// The two 16x16 item pictures of the folder tree: 0 a folder (the folder item), 1 a mailbox file (the file item).
#pragma once

#include <memory>

class wxBitmap;
class wxImageList;

namespace vt {

constexpr int kTreeImageFolder = 0;
constexpr int kTreeImageFile = 1;

/// UI thread only. The 32x16 strip of both pictures, drawn on magenta (RGB 255, 0, 255), which is transparent.
wxBitmap MakeFolderTreeStrip();
/// UI thread only. A 16x16 image list holding both pictures (magenta masked out).
std::unique_ptr<wxImageList> CreateFolderTreeImages();

}  // namespace vt
