// The text reader: its number reader against the C library's on edge cases
// and random texts, blanks collapsed, words compared without case.
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

long long libraryNumber(const std::string& s) {
    char* end = nullptr;
    const long long v = std::strtoll(s.c_str(), &end, 10);
    return end == s.c_str() ? 0 : v;
}

TEST(Text, NumbersReadAsTheLibraryReadsThem) {
    const char* const cases[] = {
        "",
        "7",
        "+7",
        "-7",
        "  42",
        "\t\n\v\f\r 5",
        "12abc",
        "abc",
        "-",
        "+",
        "--3",
        "+-3",
        " - 3",
        "0",
        "-0",
        "007",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999",
        "-99999999999999999999",
        "922337203685477580",
        "9223372036854775806x",
    };
    for (const char* c : cases) EXPECT_EQ(base::readNumber(c), libraryNumber(c)) << '"' << c << '"';

    // Random texts over the characters that matter, some with long digit runs.
    std::mt19937 random(24);
    const std::string alphabet = "0123456789999+- \tx";
    for (int i = 0; i < 20000; ++i) {
        std::string s;
        const int length = static_cast<int>(random() % 26);
        for (int k = 0; k < length; ++k) s += alphabet[random() % alphabet.size()];
        EXPECT_EQ(base::readNumber(s.c_str()), libraryNumber(s)) << '"' << s << '"';
    }
}

TEST(Text, ANumberOfAWordEndsWithTheWord) {
    // "\r" alone, then a blank and digits: the word holds no number.
    const char* line = "\r 5";
    EXPECT_EQ(base::readNumber(std::string_view(line, 1)), 0);
    EXPECT_EQ(base::readNumber(line), 5);
    EXPECT_EQ(base::readNumber(std::string_view("123", 2)), 12);
}

static_assert(base::readNumber(" -12x") == -12 && base::clampTo(base::readNumber("999"), 1, 250) == 250);
static_assert(base::clampTo(base::readNumber("-99999999999999999999"), 0, 5000) == 0);

TEST(Text, BlanksCollapse) {
    const struct {
        const char* line;
        const char* collapsed;
    } cases[] = {
        {"isready", "isready"}, {"  isready \t", "isready"}, {"go\t depth  3 ", "go depth 3"}, {"", ""},
        {" \t ", ""},           {"a\t\tb", "a b"},
    };
    char out[64];
    for (const auto& c : cases) {
        base::collapseBlanks(c.line, out, 63);
        EXPECT_STREQ(out, c.collapsed) << '"' << c.line << '"';
    }
    // At most the capacity is kept, a blank included.
    base::collapseBlanks("ab  cd", out, 3);
    EXPECT_STREQ(out, "ab ");
    base::collapseBlanks("abcd", out, 3);
    EXPECT_STREQ(out, "abc");
}

TEST(Text, WordsWithoutCase) {
    EXPECT_TRUE(base::equalsAnyCase("TRUE", "true"));
    EXPECT_TRUE(base::equalsAnyCase("tRuE", "true"));
    EXPECT_FALSE(base::equalsAnyCase("truex", "true"));
    EXPECT_FALSE(base::equalsAnyCase("tru", "true"));
    EXPECT_TRUE(base::startsAnyCase("multipv value 3", "MultiPV"));
    EXPECT_FALSE(base::startsAnyCase("Multi", "MultiPV"));
    // Only ASCII letters fold: '@' and '`' sit beside 'A' and 'a'.
    EXPECT_FALSE(base::equalsAnyCase("@", "`"));
    EXPECT_FALSE(base::equalsAnyCase("[", "{"));
}

TEST(Text, Words) {
    const char* line = "fen 8/8 w";
    const char* end = base::wordEnd(line);
    EXPECT_TRUE(base::wordIs(line, end, "fen"));
    EXPECT_FALSE(base::wordIs(line, end, "fe"));
    const char* next = base::afterBlank(end);
    EXPECT_EQ(base::wordEnd(next) - next, 3);
    const char* last = base::wordEnd(line + 8);
    EXPECT_EQ(*last, '\0');
    EXPECT_EQ(base::afterBlank(last), last);  // never past the end
    EXPECT_STREQ(base::skipBlanks("   x"), "x");
}

}  // namespace
