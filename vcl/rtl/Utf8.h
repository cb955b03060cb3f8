// Characters of UTF-8 text, as edit boxes and typed input count them: code points, not bytes. A byte
// that starts no valid sequence reads as U+FFFD. Letter case covers ASCII and the Latin-1 letters
// (à..þ ↔ À..Þ), which is what Portuguese text needs.
//
// Utf8Next is the one walk over code points: every other function here, and any code that steps
// through characters, goes by it. A sequence is valid when it is the shortest form of a code point
// up to U+10FFFF that is no surrogate (U+D800..U+DFFF); anything else is one invalid byte, so a walk
// always moves on and counts a stray byte as one character.
#pragma once

#include "vcl/rtl/SysUtils.h"

#include <string_view>
#include <vector>

struct TUtf8Char {
    Char Code;  // the code point; for an invalid byte, the byte itself
    unsigned Length;  // bytes taken: 1 to 4 (1 for an invalid byte)
    bool Valid;
};

// The character that starts at byte `at` (at < text.size()).
constexpr TUtf8Char Utf8Next(std::string_view text, size_t at) {
    const unsigned c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return {c, 1, true};
    const unsigned len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    const TUtf8Char invalid{c, 1, false};
    if (len == 0 || text.size() - at < len) return invalid;
    Char cp = c & (0x7Fu >> len);
    for (unsigned k = 1; k < len; ++k) {
        const unsigned n = static_cast<unsigned char>(text[at + k]);
        if ((n & 0xC0) != 0x80) return invalid;
        cp = (cp << 6) | (n & 0x3F);
    }
    constexpr Char least[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
    return {cp, len, true};
}

// Characters in the text.
constexpr size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); i += Utf8Next(text, i).Length) ++n;
    return n;
}

// Byte offset of the character at index `chars` (the text's size when it has no more characters).
constexpr size_t Utf8Offset(std::string_view text, size_t chars) {
    size_t i = 0;
    for (; i < text.size() && chars > 0; --chars) i += Utf8Next(text, i).Length;
    return i;
}

// Characters that start before byte `offset`.
constexpr size_t Utf8CharsBefore(std::string_view text, size_t offset) {
    size_t n = 0;
    for (size_t i = 0; i < text.size() && i < offset; i += Utf8Next(text, i).Length) ++n;
    return n;
}

inline std::vector<Char> Utf8Decode(std::string_view text) {
    std::vector<Char> out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const TUtf8Char ch = Utf8Next(text, i);
        out.push_back(ch.Valid ? ch.Code : 0xFFFD);
        i += ch.Length;
    }
    return out;
}

// Appends the shortest form of the code point c (at most U+10FFFF).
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
