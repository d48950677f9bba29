// Helpers of the mail store tests: a temporary folder of their own, small files, property access.
#pragma once

#include "os/binary_file.h"
#include "os/file_system.h"
#include "os/text_convert.h"
#include "pst/pst_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace vt::rdo::test {

/// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder()
    {
        const std::wstring probe = MakeTempFileName(SystemTempFolder(), L"");
        m_path = probe + L"_rdo";
        CreateFolderTree(m_path);
        m_path = WithTrailingSeparator(m_path);
    }
    ~TempFolder()
    {
        DeleteFolderContents(m_path);
        RemoveFolder(m_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::wstring& Path() const { return m_path; }
    std::wstring operator/(const std::wstring& name) const { return m_path + name; }

private:
    std::wstring m_path;
};

inline bool WriteFile(const std::wstring& path, const std::string& bytes)
{
    CBinaryFile f;
    return f.CreateWrite(path) && (bytes.empty() || f.Write(bytes.data(), bytes.size()));
}

inline std::string ReadFile(const std::wstring& path)
{
    CBinaryFile f;
    if (!f.OpenRead(path))
        return {};
    std::string s(static_cast<std::size_t>(f.GetLength()), '\0');
    s.resize(s.empty() ? 0 : f.ReadAt(0, s.data(), s.size()));
    return s;
}

inline std::optional<std::u16string> Str(const pst::PropertyBag& bag, std::uint16_t id)
{
    if (const pst::Property* p = bag.Find(id))
        if (const auto* s = std::get_if<std::u16string>(&p->value))
            return *s;
    return std::nullopt;
}

inline std::optional<std::int64_t> Int(const pst::PropertyBag& bag, std::uint16_t id)
{
    if (const pst::Property* p = bag.Find(id))
        if (const auto* v = std::get_if<std::int64_t>(&p->value))
            return *v;
    return std::nullopt;
}

/// The text of a value left in the mail file (read now in its pieces); none for a value held in the item.
inline std::optional<std::u16string> TextLeftInFile(const pst::PropertyBag& bag, std::uint16_t id)
{
    const pst::Property* p = bag.Find(id);
    const auto* content = p ? std::get_if<pst::ValueContent>(&p->value) : nullptr;
    if (!content || !*content)
        return std::nullopt;
    std::string bytes;
    if (!(*content)->Read([&](std::string_view piece) {
            bytes.append(piece);
            return true;
        }) || bytes.size() != (*content)->Size() || bytes.size() % 2)
        return std::nullopt;
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), bytes.size());
    return text;
}

/// The problems the store's own structural check finds, one per line (empty when the file is sound).
inline std::string VerifyProblems(const std::wstring& pstPath)
{
    std::string all;
    for (const std::string& p : pst::VerifyPstFile(pstPath))
        all += p + "\n";
    return all;
}

}  // namespace vt::rdo::test
