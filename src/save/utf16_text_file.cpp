#include "save/utf16_text_file.h"

namespace vt {
namespace {

void PutUnit(std::string& out, char32_t unit)
{
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>((unit >> 8) & 0xFF));
}

}  // namespace

void AppendUtf16Le(std::string& out, std::wstring_view text)
{
    for (const wchar_t ch : text) {
        const auto c = static_cast<char32_t>(ch);
        if (c > 0xFFFF && c <= 0x10FFFF) {
            const char32_t v = c - 0x10000;
            PutUnit(out, 0xD800 + (v >> 10));
            PutUnit(out, 0xDC00 + (v & 0x3FF));
        } else if (c > 0x10FFFF) {
            PutUnit(out, 0xFFFD);
        } else {
            PutUnit(out, c);
        }
    }
}

bool CUtf16TextFile::Create(const std::wstring& path)
{
    return m_writer.Create(path);
}

void CUtf16TextFile::AppendBom()
{
    m_writer.Append("\xFF\xFE", 2);
}

void CUtf16TextFile::Append(std::wstring_view text)
{
    AppendUtf16Le(m_writer.Buffer(), text);
    m_writer.FlushIfFull();
}

void CUtf16TextFile::AppendLine(std::wstring_view text)
{
    AppendUtf16Le(m_writer.Buffer(), text);
    AppendUtf16Le(m_writer.Buffer(), L"\r\n");
    m_writer.FlushIfFull();
}

bool CUtf16TextFile::Close()
{
    return m_writer.Close();
}

}  // namespace vt
