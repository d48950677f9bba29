/*
 * Encodes wide text as UTF-16LE directly into the buffered writer's buffer and offers the buffer
 * for flushing after each append. The byte-order mark is written as raw bytes and only when
 * AppendBom is called.
 */
#include "save/utf16_text_file.h"

#include "os/text_convert.h"

namespace vt {

void AppendUtf16Le(std::string& out, std::wstring_view text)
{
    for (const wchar_t ch : text) {
        const auto c = static_cast<char32_t>(ch);
        // Values above U+10FFFF, which a 32-bit wchar_t can hold, become U+FFFD.
        const Utf16Units units = EncodeUtf16(c > 0x10FFFF ? 0xFFFD : c);
        for (int k = 0; k < units.count; ++k)
            AppendUtf16LeUnit(out, units.unit[k]);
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
