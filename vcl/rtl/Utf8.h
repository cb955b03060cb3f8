// Characters of UTF-8 text, as edit boxes and typed input count them: code points, not bytes. A byte
// that starts no valid sequence reads as U+FFFD. Letter case covers ASCII and the Latin-1 letters
// (à..þ ↔ À..Þ), which is what Portuguese text needs.
#pragma once

#include "SysUtils.h"

#include <vector>

inline std::vector<Char> Utf8Decode(const String& text) {
    std::vector<Char> out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size(), i = 0;
    while (i < n) {
        unsigned c = p[i];
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        Char cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(cp);
        i += len;
    }
    return out;
}

inline void Utf8Append(String& text, Char c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline String Utf8Encode(const std::vector<Char>& chars) {
    String out;
    for (Char c : chars) Utf8Append(out, c);
    return out;
}

inline size_t Utf8Length(const String& text) { return Utf8Decode(text).size(); }

// The first `count` characters.
inline String Utf8Left(const String& text, size_t count) {
    std::vector<Char> chars = Utf8Decode(text);
    if (chars.size() <= count) return text;
    chars.resize(count);
    return Utf8Encode(chars);
}

// The text without its last character.
inline String Utf8DropLast(const String& text) {
    std::vector<Char> chars = Utf8Decode(text);
    if (!chars.empty()) chars.pop_back();
    return Utf8Encode(chars);
}

inline Char CharUpper(Char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}

inline Char CharLower(Char c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

inline String Utf8UpperCase(const String& text) {
    std::vector<Char> chars = Utf8Decode(text);
    for (Char& c : chars) c = CharUpper(c);
    return Utf8Encode(chars);
}

inline String Utf8LowerCase(const String& text) {
    std::vector<Char> chars = Utf8Decode(text);
    for (Char& c : chars) c = CharLower(c);
    return Utf8Encode(chars);
}
