// The Save command: its refusals, the "Save output" dialog, the session and the start of the save job.
#pragma once

#include "save/save_context.h"

namespace vt {

class CMainFrame;
class CXHtmlTree;

/// The folder tree as the save walk reads it; each call is carried out on the UI thread. Any thread.
class CFolderTreeSaveSource : public CCheckedTreeSource {
public:
    explicit CFolderTreeSaveSource(CXHtmlTree* tree) : m_tree(tree) {}
    int GetCount() override;
    Item FirstCheckedItem() override;
    Item NextCheckedItem(Item item) override;
    Item GetParentItem(Item item) override;
    std::wstring GetItemText(Item item) override;
    std::intptr_t GetItemData(Item item) override;

private:
    CXHtmlTree* m_tree;
};

/// The Save command of `frame`. UI thread only.
void RunSaveCommand(CMainFrame& frame);

}  // namespace vt
