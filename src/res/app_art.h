// The program's pictures, drawn in code at start-up: ribbon, grid, tree and file-type icons, splash, banner.
#pragma once

#include <wx/bitmap.h>
#include <wx/icon.h>

#include <string>

namespace vt::art {

// Ribbon picture indices (small and large images share them; 3 is not used).
constexpr int kRibbonOpen = 0;
constexpr int kRibbonStop = 1;
constexpr int kRibbonSave = 2;
constexpr int kRibbonExport = 4;
constexpr int kRibbonLog = 5;
constexpr int kRibbonSnapshotLoad = 6;
constexpr int kRibbonSnapshotSave = 7;
constexpr int kRibbonHelp = 8;
constexpr int kRibbonAbout = 9;
constexpr int kRibbonImageCount = 10;

// Panel icons (16 x 16).
constexpr int kPanelMail = 1;
constexpr int kPanelSnapshot = 2;

// Grid row pictures (16 x 16) and header pictures (12 x 13).
constexpr int kRowImageMail = 38;
constexpr int kRowImageNumber = 54;
constexpr int kRowImageAttachment = 56;
constexpr int kRowImageCount = 59;
constexpr int kHeaderImageMail = 0;
constexpr int kHeaderImageNumber = 1;
constexpr int kHeaderImageAttachment = 2;
constexpr int kHeaderImageCount = 4;

// Tree pictures (16 x 16).
constexpr int kTreeFolderClosed = 0;
constexpr int kTreeFolderOpen = 1;

/// UI thread only (like every function here). Ribbon picture `index` at `size` (16 or 32); empty for index 3.
wxBitmap RibbonImage(int index, int size);
/// Panel icon `index` (16 x 16).
wxBitmap PanelImage(int index);
/// Grid row picture (16 x 16); empty for an unused cell.
wxBitmap RowImage(int index);
/// Grid header picture (12 x 13); empty for an unused cell.
wxBitmap HeaderImage(int index);
/// Tree folder picture (16 x 16).
wxBitmap TreeImage(int index);
/// Small icon of a file type, chosen by the file name's extension (16 x 16).
wxBitmap FileTypeImage(const std::wstring& extension);
/// The program's own mark at `size` pixels (application button, window icon).
wxBitmap AppLogo(int size);
wxIcon AppIcon(int size);
/// Splash picture; its corners are RGB(255, 0, 255), the transparent key colour.
wxBitmap SplashImage();
/// About box banner, 395 x 85.
wxBitmap AboutBanner();

}  // namespace vt::art
