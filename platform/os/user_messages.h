// Window message ids that workers, the tree and the grid send to the main frame (see os/message_target.h).
#pragma once

namespace vt {

constexpr unsigned WM_USER = 0x0400;

constexpr unsigned WM_FOLDER_SELECTED = WM_USER + 150;
constexpr unsigned WM_FOLDER_RCLICK = WM_USER + 152;
constexpr unsigned WM_SET_PROGRESS_RANGE = WM_USER + 155;
constexpr unsigned WM_SET_PROGRESS_POS = WM_USER + 156;
constexpr unsigned WM_PREVIEW_MAIL = WM_USER + 165;
constexpr unsigned WM_MAIL_RCLICK = WM_USER + 170;
constexpr unsigned WM_SHOW_OUTPUT_TAB = WM_USER + 179;
constexpr unsigned WM_SET_CAPTION_TEXT = WM_USER + 181;
constexpr unsigned WM_NAVIGATE_PREVIEW = WM_USER + 182;
constexpr unsigned WM_APPEND_LOG = WM_USER + 183;

}  // namespace vt
