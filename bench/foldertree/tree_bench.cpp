// Timings of the folder tree on a large generated tree, and a small demo window of it.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "foldertree/tree_images.h"
#include "foldertree/xhtml_tree.h"
#include "os/ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds as a fraction, so phases under a millisecond still show their decimals.
double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// An application with nothing to do at start, so that the bench's own functions build every
// window.
class CBenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Both the timed tree and the demo tree get the same image list and check settings, so the timings
// match what the demo shows.
void SetUpTree(vt::CXHtmlTree& tree, wxImageList& images)
{
    tree.SetImageList(&images);
    tree.InitCheckTree(1, 1).EnableCheckPropagation(1).ShowItemImages(1).SetReadOnlyTree(0);
}

// Returns 0 only when both the count and the walk of checked items find every item, files and
// folders alike, after the uncheck and check rounds.
int RunBench(int files)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "tree-bench", wxDefaultPosition, wxSize(400, 600));
    auto images = vt::CreateFolderTreeImages();
    auto* tree = new vt::CXHtmlTree(frame);
    SetUpTree(*tree, *images);

    auto start = Clock::now();
    // Each round adds a file item, a folder item placed first under it, a data value and a check
    // on each, and expands the file item. With n = 1000 the folder's text is "box1000.mbox (23)",
    // since 1000 % 977 = 23.
    for (int n = 1; n <= files; ++n) {
        const std::wstring path = L"/home/user/mail/box" + std::to_wstring(n) + L".mbox";
        wxTreeItemId file = tree->InsertTreeItem(path, vt::kTreeImageFile, vt::kTreeImageFile);
        tree->SetItemDataValue(file, n);
        tree->SetItemChecked(file, 1);
        wxTreeItemId folder = tree->InsertTreeItem(L"box" + std::to_wstring(n) + L".mbox (" + std::to_wstring(n % 977) +
                                                       L")",
                                                   vt::kTreeImageFolder, vt::kTreeImageFolder, file, vt::kTviFirst);
        tree->SetItemDataValue(folder, n);
        tree->SetItemChecked(folder, 1);
        tree->ExpandItem(file, vt::kTveExpand);
    }
    const double insertMs = MsSince(start);

    start = Clock::now();
    // Going from sibling to sibling visits only the top-level items, which are the file items. The
    // folder items under them are never passed to SetItemChecked here.
    for (wxTreeItemId f = tree->GetFirstRootItem(); f.IsOk(); f = tree->GetNextSibling(f))
        tree->SetItemChecked(f, 0);
    const double uncheckMs = MsSince(start);

    start = Clock::now();
    for (wxTreeItemId f = tree->GetFirstRootItem(); f.IsOk(); f = tree->GetNextSibling(f))
        tree->SetItemChecked(f, 1);
    const double checkMs = MsSince(start);

    start = Clock::now();
    // Timed apart from the walk below, so the cost of counting and the cost of stepping through
    // checked items can be compared.
    const int count = tree->CountCheckedItems();
    const double countMs = MsSince(start);

    start = Clock::now();
    int walked = 0;
    for (wxTreeItemId it = tree->FirstCheckedItem(); it.IsOk(); it = tree->NextCheckedItem(it))
        ++walked;
    const double walkMs = MsSince(start);

    start = Clock::now();
    tree->RemoveAllItems();
    const double removeMs = MsSince(start);

    // For the default 10000 files this is 20000 items. With an insert time of 500 ms the rate
    // printed below is 20000 / 0.5 = 40000 items/s.
    const int items = 2 * files;
    std::printf("folder tree: %d file items with %d folder items (%d items)\n", files, files, items);
    std::printf("  insert, set data, check, expand : %8.1f ms  (%.0f items/s)\n", insertMs, items / (insertMs / 1000));
    std::printf("  uncheck all file items          : %8.1f ms\n", uncheckMs);
    std::printf("  check all file items            : %8.1f ms\n", checkMs);
    std::printf("  CountCheckedItems = %-6d       : %8.1f ms\n", count, countMs);
    std::printf("  checked walk (%d items)         : %8.1f ms\n", walked, walkMs);
    std::printf("  RemoveAllItems                  : %8.1f ms\n", removeMs);
    frame->Destroy();
    return count == items && walked == items ? 0 : 1;
}

// Shows a small tree for `seconds` seconds and then closes its window. The return value is always
// 0.
int RunDemo(int seconds)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Folder List", wxPoint(0, 0), wxSize(360, 240));
    auto images = vt::CreateFolderTreeImages();
    auto* tree = new vt::CXHtmlTree(frame);
    SetUpTree(*tree, *images);
    auto addFile = [&](const std::wstring& path, const std::wstring& name, int count) {
        wxTreeItemId file = tree->InsertTreeItem(path, vt::kTreeImageFile, vt::kTreeImageFile);
        tree->SetItemChecked(file, 1);
        wxTreeItemId folder = tree->InsertTreeItem(name + L" (" + std::to_wstring(count) + L")", vt::kTreeImageFolder,
                                                   vt::kTreeImageFolder, file, vt::kTviFirst);
        tree->SetItemChecked(folder, 1);
        tree->ExpandItem(file, vt::kTveExpand);
        return std::make_pair(file, folder);
    };
    auto a = addFile(L"/home/ann/mail/Inbox.mbox", L"Inbox.mbox", 42);
    auto b = addFile(L"/home/ann/mail/Archive 2023.mbox", L"Archive 2023.mbox", 1250);
    // The Archive file keeps its check while its only folder item is unchecked.
    tree->SetItemChecked(b.second, 0);
    // A file item with two folder items, one of them unchecked, shows the mixed box.
    auto c = addFile(L"/home/ann/mail/Projects.imm", L"Projects.imm", 7);
    wxTreeItemId extra = tree->InsertTreeItem(L"Projects sent.imm (3)", vt::kTreeImageFolder, vt::kTreeImageFolder,
                                              c.first, vt::kTviLast);
    tree->SetItemChecked(extra, 0);
    tree->SelectAsClicked(a.second);
    frame->Show();
    tree->SetFocus();
    // Destroying the frame, the only top-level window, ends the event loop that OnRun below is
    // running. Until then OnRun does not return.
    auto* timer = new wxTimer();
    timer->Bind(wxEVT_TIMER, [frame](wxTimerEvent&) { frame->Destroy(); });
    timer->StartOnce(seconds * 1000);
    wxTheApp->OnRun();
    delete timer;
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    bool demo = false;
    int files = 10000;
    int seconds = 5;
    // Arguments it does not know are skipped. A "--files" or "--seconds" with no value after it is
    // ignored, and a value that is not a number gives 0.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--demo") == 0)
            demo = true;
        else if (std::strcmp(argv[i], "--files") == 0 && i + 1 < argc)
            files = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::atoi(argv[++i]);
    }
    wxApp::SetInstance(new CBenchApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        std::fprintf(stderr, "tree-bench: cannot start the GUI toolkit (is DISPLAY set?)\n");
        return 2;
    }
    // Work handed to the UI thread is queued on the wx event loop. It is uninstalled before the
    // application shuts down, so nothing is queued onto an app that is going away.
    vt::CUiThread::Install([](std::function<void()> fn) { wxTheApp->CallAfter(fn); });
    // Bench mode is the default, with 10000 files; "--demo" shows the window instead.
    const int rc = demo ? RunDemo(seconds) : RunBench(files);
    vt::CUiThread::Uninstall();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
