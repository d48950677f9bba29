// One mail imported from an RFC 822 file into a staging store's item, and a folder for the files it is exported to.
#pragma once

#include "rdo/rdo_session.h"

#include "../rdo/rdo_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vt::msg::test {

struct Exported {
    rdo::test::TempFolder tmp;
    rdo::RDOSession session{tmp / L"settings.ini"};
    rdo::MailItemObject item;

    explicit Exported(const std::string& mail)
    {
        rdo::test::WriteFile(tmp / L"m.eml", mail);
        session.OpenPstFile(tmp / L"Tartmp.pst");
        item = session.StandardFolder(rdo::kFolderInbox).GetItemCollection().CreateItem();
        EXPECT_EQ(item.ImportFromFile(tmp / L"m.eml", rdo::kImportRfc822), 1);
        item.SetAfterImportFlag1(true);
        item.SetAfterImportFlag2(true);
        EXPECT_EQ(item.CommitItem(), 1);
    }
    std::wstring Export(const std::wstring& name, int type)
    {
        const std::wstring path = tmp / name;
        EXPECT_EQ(item.ExportToFile(path, type), 1) << session.GetLastErrorText();
        return path;
    }
};

}  // namespace vt::msg::test
