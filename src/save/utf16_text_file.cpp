#include "save/utf16_text_file.h"

#include "os/system_error_text.h"

namespace vt {
namespace {

constexpr std::size_t kFlushSize = 1 << 20;  // bytes gathered before one write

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
    m_buffer.clear();
    m_bFailed = false;
    m_strError.clear();
    ClearLastSystemError();
    if (!m_file.CreateWrite(path)) {
        m_bFailed = true;
        m_strError = LastSystemErrorText();
        return false;
    }
    return true;
}

void CUtf16TextFile::AppendBom()
{
    m_buffer.push_back(static_cast<char>(0xFF));
    m_buffer.push_back(static_cast<char>(0xFE));
}

void CUtf16TextFile::Append(std::wstring_view text)
{
    AppendUtf16Le(m_buffer, text);
    FlushIfFull();
}

void CUtf16TextFile::AppendLine(std::wstring_view text)
{
    AppendUtf16Le(m_buffer, text);
    AppendUtf16Le(m_buffer, L"\r\n");
    FlushIfFull();
}

void CUtf16TextFile::FlushIfFull()
{
    if (m_buffer.size() >= kFlushSize)
        FlushBuffer();
}

bool CUtf16TextFile::FlushBuffer()
{
    if (m_bFailed) {
        m_buffer.clear();  // after a failure the rest is dropped: the file is reported incomplete
        return false;
    }
    if (m_buffer.empty())
        return true;
    ClearLastSystemError();
    if (!m_file.Write(m_buffer.data(), m_buffer.size())) {
        m_bFailed = true;
        m_strError = LastSystemErrorText();
    }
    m_buffer.clear();
    return !m_bFailed;
}

bool CUtf16TextFile::Close()
{
    FlushBuffer();
    m_file.Close();
    return !m_bFailed;
}

}  // namespace vt
