/*
 * Maps MIME charset names to Windows code page numbers by a linear search of a fixed table after
 * normalising the name. Aliases of one charset share a number, so several names give the same code
 * page.
 */
#include "rdo/code_pages.h"

#include <array>
#include <string>
#include <utility>

namespace vt::rdo {
namespace {

// One table row: a lower-case charset name and its code page.
struct Entry {
    std::string_view name;
    std::int32_t codePage;
};

// Names are stored in lower case without any "x-" prefix, because CodePageOfCharset compares them
// only after lowering and stripping its input.
constexpr std::array kCharsets{
    Entry{"utf-8", 65001},          Entry{"utf8", 65001},           Entry{"utf-7", 65000},
    Entry{"us-ascii", 20127},       Entry{"ascii", 20127},          Entry{"ansi_x3.4-1968", 20127},
    Entry{"iso-8859-1", 28591},     Entry{"latin1", 28591},         Entry{"iso8859-1", 28591},
    Entry{"iso-8859-2", 28592},     Entry{"iso-8859-3", 28593},     Entry{"iso-8859-4", 28594},
    Entry{"iso-8859-5", 28595},     Entry{"iso-8859-6", 28596},     Entry{"iso-8859-7", 28597},
    Entry{"iso-8859-8", 28598},     Entry{"iso-8859-8-i", 38598},   Entry{"iso-8859-9", 28599},
    Entry{"iso-8859-13", 28603},    Entry{"iso-8859-15", 28605},    Entry{"windows-1250", 1250},
    Entry{"windows-1251", 1251},    Entry{"windows-1252", 1252},    Entry{"windows-1253", 1253},
    Entry{"windows-1254", 1254},    Entry{"windows-1255", 1255},    Entry{"windows-1256", 1256},
    Entry{"windows-1257", 1257},    Entry{"windows-1258", 1258},    Entry{"cp1250", 1250},
    Entry{"cp1251", 1251},          Entry{"cp1252", 1252},          Entry{"windows-874", 874},
    Entry{"tis-620", 874},          Entry{"koi8-r", 20866},         Entry{"koi8-u", 21866},
    Entry{"iso-2022-jp", 50220},    Entry{"shift_jis", 932},        Entry{"shift-jis", 932},
    Entry{"sjis", 932},             Entry{"cp932", 932},            Entry{"windows-31j", 932},
    Entry{"euc-jp", 51932},         Entry{"gb2312", 936},           Entry{"gbk", 936},
    Entry{"cp936", 936},            Entry{"gb18030", 54936},        Entry{"hz-gb-2312", 52936},
    Entry{"big5", 950},             Entry{"big5-hkscs", 950},       Entry{"euc-kr", 51949},
    Entry{"ks_c_5601-1987", 949},   Entry{"cp949", 949},            Entry{"iso-2022-kr", 50225},
    Entry{"utf-16", 1200},          Entry{"utf-16le", 1200},        Entry{"utf-16be", 1201},
    Entry{"ibm866", 866},           Entry{"cp866", 866},            Entry{"ibm850", 850},
    Entry{"cp850", 850},            Entry{"ibm437", 437},           Entry{"cp437", 437},
    Entry{"viscii", 1258},          Entry{"macintosh", 10000},
};

}  // namespace

std::int32_t CodePageOfCharset(std::string_view charset)
{
    // Only spaces and double quotes come off the ends, so a quoted "UTF-8" with spaces around it
    // becomes UTF-8.
    while (!charset.empty() && (charset.front() == ' ' || charset.front() == '"'))
        charset.remove_prefix(1);
    while (!charset.empty() && (charset.back() == ' ' || charset.back() == '"'))
        charset.remove_suffix(1);
    std::string lower(charset);
    // Only ASCII A to Z are lowered; every other byte is compared as it is.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // One "x-" is removed after lowering, so "X-SJIS" looks up "sjis" and gives 932.
    if (lower.starts_with("x-"))
        lower.erase(0, 2);
    for (const Entry& e : kCharsets)
        if (e.name == lower)
            return e.codePage;
    // Unknown and empty names give 0, a value the table never holds.
    return 0;
}

}  // namespace vt::rdo
