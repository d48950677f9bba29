// Helpers of the export tests: mails imported into items, commands run and their output read.
#pragma once

#include "os/text_convert.h"
#include "pst/pst_crc.h"
#include "rdo/mail_import.h"

#include <algorithm>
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
    const std::string script = std::string(VT_SOURCE_DIR) + "/tests/msg/read_msg.py";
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

/// A PNG picture of one colour (stored, uncompressed), for pages a browser shows.
inline std::string SolidPng(unsigned width, unsigned height, unsigned char r, unsigned char g, unsigned char b)
{
    auto be32 = [](std::string& s, std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto chunk = [&](std::string& png, const char* type, const std::string& data) {
        be32(png, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        png += body;
        be32(png, pst::ComputeCrc(body.data(), body.size(), 0xFFFFFFFFu) ^ 0xFFFFFFFFu);
    };
    std::string raw;
    for (unsigned y = 0; y < height; ++y) {
        raw.push_back('\0');  // no filter
        for (unsigned x = 0; x < width; ++x)
            raw += {static_cast<char>(r), static_cast<char>(g), static_cast<char>(b)};
    }
    // zlib stream of stored blocks, then Adler-32.
    std::string z = "\x78\x01";
    for (std::size_t i = 0; i < raw.size(); i += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - i);
        z.push_back(i + n == raw.size() ? 1 : 0);
        z += {static_cast<char>(n & 0xFF), static_cast<char>(n >> 8), static_cast<char>(~n & 0xFF),
              static_cast<char>((~n >> 8) & 0xFF)};
        z += raw.substr(i, n);
    }
    std::uint32_t a = 1, bsum = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        bsum = (bsum + a) % 65521;
    }
    be32(z, (bsum << 16) | a);
    std::string ihdr;
    be32(ihdr, width);
    be32(ihdr, height);
    ihdr += {8, 2, 0, 0, 0};  // 8-bit RGB
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", ihdr);
    chunk(png, "IDAT", z);
    chunk(png, "IEND", "");
    return png;
}

}  // namespace vt::msg::test
