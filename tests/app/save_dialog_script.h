// The "Save output" dialog answered by a test instead of a person, for the window tests of the save command.
#pragma once

#include "app/save_output_dlg.h"

#include <wx/modalhook.h>

#include <functional>

namespace vt::test {

/// Answers the "Save output" dialog instead of showing it: runs `script` on it and returns its result (Cancel
/// when the script sets none). Other dialogs show as they would. UI thread only.
class CSaveDialogScript : public wxModalDialogHook {
public:
    std::function<void(CVelmoraSaveRecDataDlg&)> script;
    int shown = 0;
    CSaveDialogScript() { Register(); }
    ~CSaveDialogScript() override { Unregister(); }

protected:
    int Enter(wxDialog* dialog) override
    {
        auto* save = dynamic_cast<CVelmoraSaveRecDataDlg*>(dialog);
        if (!save)
            return wxID_NONE;
        ++shown;
        save->SetReturnCode(wxID_NONE);
        if (script)
            script(*save);
        return save->GetReturnCode() == wxID_NONE ? wxID_CANCEL : save->GetReturnCode();
    }
    void Exit(wxDialog*) override {}
};

}  // namespace vt::test
