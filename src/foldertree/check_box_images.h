// The seventeen check-box pictures of the folder tree's state images: blank cells and boxes in their states.
#pragma once

class wxColour;
class wxImageList;
class wxWindow;

namespace vt {

/// Number of cells in the state image list (blank cells included).
constexpr int kStateImageCount = 17;

/// UI thread only. Draws the 17 images of `size` x `size` pixels into `list` on `background`, themed when the
/// desktop has a theme for `window`, else in the classic look; 1 on success, 0 without window or with no size.
int DrawCheckBoxImages(wxWindow* window, wxImageList& list, int size, const wxColour& background);

}  // namespace vt
