/*
 * Derives an attachment's file name properties from one long name: its extension, an 8.3 short
 * form built from kept ASCII characters, a fallback extension chosen by MIME type, and numbered
 * "ATT" names for unnamed parts. SetFileNameProps combines these on a property bag, and nothing is
 * kept between calls.
 */
#include "rdo/attachment_names.h"

#include "os/text_convert.h"
#include "rdo/mapi_tags.h"

#include <utility>

namespace vt::rdo {

std::u16string ExtensionOf(const std::u16string& name)
{
    const std::size_t dot = name.rfind(u'.');
    // A dot at the start (".profile") or at the end ("notes.") gives no extension; otherwise the
    // last dot decides, so "a.tar.gz" gives ".gz".
    if (dot == std::u16string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot);
}

std::u16string ShortFileName(const std::u16string& name)
{
    std::u16string ext = ExtensionOf(name);
    std::u16string base = ext.empty() ? name : name.substr(0, name.size() - ext.size());
    // Keeps only ASCII letters, digits, '_' and '-', and stops once max characters are kept:
    // "Quarterly report.xlsx" gives "Quarterl" and "xls", so "Quarterl.xls", with case kept.
    auto clean = [](const std::u16string& s, std::size_t max) {
        std::u16string out;
        for (char16_t c : s) {
            if (out.size() >= max)
                break;
            if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' ||
                c == u'-')
                out.push_back(c);
        }
        return out;
    };
    std::u16string b = clean(base, 8);
    if (b.empty())
        b = u"ATTACH";
    std::u16string e = ext.empty() ? std::u16string() : clean(ext.substr(1), 3);
    return e.empty() ? b : b + u"." + e;
}

std::u16string DefaultExtension(const std::string& mime)
{
    static const std::pair<const char*, const char16_t*> kMap[] = {
        {"text/plain", u".txt"},      {"text/html", u".htm"},        {"text/calendar", u".ics"},
        {"text/csv", u".csv"},        {"text/xml", u".xml"},         {"image/png", u".png"},
        {"image/jpeg", u".jpg"},      {"image/gif", u".gif"},        {"image/bmp", u".bmp"},
        {"application/pdf", u".pdf"}, {"application/zip", u".zip"}, {"message/rfc822", u".eml"},
        {"application/pkcs7-signature", u".p7s"}, {"application/x-pkcs7-signature", u".p7s"},
    };
    // Whole strings are compared, so a type with parameters or capitals gets ".dat".
    for (const auto& [m, e] : kMap)
        if (mime == m)
            return e;
    return u".dat";
}

std::u16string NumberedAttachmentName(int number)
{
    std::string num = std::to_string(number);
    // Padded to five digits (7 gives "ATT00007"); longer numbers are kept whole.
    if (num.size() < 5)
        num.insert(0, 5 - num.size(), '0');
    return u"ATT" + Utf8ToUtf16(num);
}

void SetFileNameProps(pst::PropertyBag& props, const std::u16string& name)
{
    props.SetString(tag::kAttachLongFilename, name);
    props.SetString(tag::kAttachFilename, ShortFileName(name));
    const std::u16string ext = ExtensionOf(name);
    // Left unset when the name has no extension.
    if (!ext.empty())
        props.SetString(tag::kAttachExtension, ext);
    props.SetString(tag::kDisplayName, name);
}

}  // namespace vt::rdo
