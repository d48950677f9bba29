// Helpers of the export tests: mails imported into items, commands run and their output read.
#pragma once

#include "os/text_convert.h"
#include "pst/pst_crc.h"
#include "rdo/mail_import.h"

#include <array>
#include <cstdio>
#include <string>

namespace vt::msg::test {

/// The standard CRC-32 (as Python's zlib.crc32 gives it) as eight hex digits.
inline std::string Crc32Hex(std::string_view data)
{
    const std::uint32_t crc = pst::ComputeCrc(data.data(), data.size(), 0xFFFFFFFFu) ^ 0xFFFFFFFFu;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", crc);
    return buf;
}

/// "len=N crc=XXXXXXXX", as read_msg.py prints a value.
inline std::string Digest(std::string_view data)
{
    return "len=" + std::to_string(data.size()) + " crc=" + Crc32Hex(data);
}

/// Runs a shell command; its standard output (standard error dropped unless `withErrors`).
inline std::string RunCommand(const std::string& cmd, bool withErrors = false)
{
    std::string out;
    if (FILE* p = popen((cmd + (withErrors ? " 2>&1" : " 2>/dev/null")).c_str(), "r")) {
        std::array<char, 65536> buf{};
        std::size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
            out.append(buf.data(), n);
        pclose(p);
    }
    return out;
}

/// read_msg.py in `mode` ("ole" or "eml") on `path`.
inline std::string ReadMsg(const std::string& mode, const std::wstring& path)
{
    const char* src = std::getenv("VT_SOURCE_DIR");
    const std::string script = std::string(src ? src : ".") + "/tests/msg/read_msg.py";
    return RunCommand("/usr/bin/python3 '" + script + "' " + mode + " '" + ToUtf8(path) + "'", true);
}

inline std::string Base64(std::string_view bytes)
{
    static const char* const k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], k[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {k[v >> 18], k[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {k[v >> 18], k[(v >> 12) & 63], k[(v >> 6) & 63], '='};
    }
    return out;
}

/// Base64 in lines of 76 characters, as mail carries it.
inline std::string Base64Lines(std::string_view bytes)
{
    const std::string b = Base64(bytes);
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 76)
        out += b.substr(i, 76) + "\n";
    return out;
}

/// Bytes that do not compress and are the same every run.
inline std::string Noise(std::size_t n, unsigned seed)
{
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return s;
}

}  // namespace vt::msg::test
