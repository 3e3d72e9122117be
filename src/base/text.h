// The one reader of command and FEN text: blank-separated words, a
// saturating decimal number, and words compared without regard to case.
// The command loop, "go", "position", "setoption" and the FEN reader all
// read through it.
#pragma once

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace base {

// ---- Words. A command line reaches its readers with its blanks and tabs
// collapsed to single blanks (collapseBlanks), so a word ends at the next
// blank or at the end of the text.

// Start of the first word at or after s: blanks skipped.
constexpr const char* skipBlanks(const char* s) {
    while (*s == ' ') ++s;
    return s;
}
// End of the word that starts at s: the next blank or the end of the text.
constexpr const char* wordEnd(const char* s) {
    while (*s && *s != ' ') ++s;
    return s;
}
// Start of the field after a word's end: one blank further, never past the
// end of the text.
constexpr const char* afterBlank(const char* s) { return *s ? s + 1 : s; }
// The word from begin to end is `word`, exactly.
constexpr bool wordIs(const char* begin, const char* end, std::string_view word) {
    return std::string_view(begin, static_cast<std::size_t>(end - begin)) == word;
}
// The text starts with `prefix`, exactly.
constexpr bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

// The line with its words one blank apart: blanks and tabs before, after
// and between them collapse. At most `capacity` characters are kept; `out`
// holds capacity + 1.
void collapseBlanks(const char* line, char* out, std::size_t capacity);

// ---- Numbers.

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of the text, as the C library reads one:
// white space first, then an optional sign and the digits; a text with no
// digits there is 0, and a number beyond the range of long long saturates
// at its end. Nothing past the text's end is read (a word of a line is read
// alone).
constexpr long long readNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    const bool negative = i < n && text[i] == '-';
    if (i < n && (text[i] == '-' || text[i] == '+')) ++i;
    // Accumulated on the negative side, which holds one more value.
    long long v = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        const int digit = text[i] - '0';
        if (v < (LLONG_MIN + digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
        v = v * 10 - digit;
    }
    if (negative) return v;
    return v == LLONG_MIN ? LLONG_MAX : -v;
}

// v within lo and hi.
template <typename T>
constexpr T clampTo(long long v, T lo, T hi) {
    return v < static_cast<long long>(lo) ? lo : v > static_cast<long long>(hi) ? hi : static_cast<T>(v);
}

// ---- Words without regard to case (ASCII letters).

constexpr char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool startsAnyCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerCase(text[i]) != lowerCase(prefix[i])) return false;
    return true;
}
constexpr bool equalsAnyCase(std::string_view text, std::string_view word) {
    return text.size() == word.size() && startsAnyCase(text, word);
}

}  // namespace base
