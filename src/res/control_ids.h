// Command ids of the ribbon and the frame, and the ids of the program's windows.
#pragma once

namespace vt {

// Ribbon commands (the button ids).
constexpr int ID_MBOX_OPEN = 313;
constexpr int ID_PROCESS_STOP = 314;
constexpr int ID_MAILS_SAVE = 315;
constexpr int ID_LOG_SAVE = 317;
constexpr int ID_SNAPSHOT_LOAD = 318;
constexpr int ID_SNAPSHOT_SAVE = 319;
constexpr int ID_HELP_CONTENTS = 322;
constexpr int ID_ABOUT_SHOW = 323;
constexpr int ID_LIST_EXPORT_HTML = 343;

// Looks and the caption bar (no ribbon button).
constexpr int ID_VIEW_APPLOOK_FIRST = 210;
constexpr int ID_VIEW_APPLOOK_LAST = 218;
constexpr int ID_VIEW_APPLOOK_DEFAULT = 215;
constexpr int ID_VIEW_CAPTION_BAR = 221;

// Keyboard accelerators of the empty document.
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_APP_ABOUT = 57664;

// Windows.
constexpr int ID_STATUS_TITLE_PANE = 120;
constexpr int ID_RIBBON_BAR = 59398;
constexpr int ID_STATUS_BAR = 59393;
constexpr int ID_FOLDER_LIST_PANE = 311;
constexpr int ID_OUTPUT_PANE = 324;
constexpr int ID_FOLDER_TREE = 310;
constexpr int ID_OUTPUT_TABS = 331;
constexpr int ID_LOG_LIST = 332;
constexpr int ID_PREVIEW_VIEWER = 333;
constexpr int ID_ATTACHMENT_LIST = 335;
constexpr int ID_PROGRESS_BAR = 337;
constexpr int ID_PREVIEW_BROWSER = 338;

// About box controls.
constexpr int IDC_ABOUT_WEBSITE = 1002;
constexpr int IDC_ABOUT_SUPPORT = 1003;
constexpr int IDC_ABOUT_SALES = 1010;
constexpr int IDC_ABOUT_NOTICE = 1026;
constexpr int IDC_ABOUT_PRODUCT = 1027;

// Output pane tabs.
constexpr int kTabLogWindow = 0;
constexpr int kTabFileViewer = 1;

}  // namespace vt
