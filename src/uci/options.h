// The engine's options, declared once: one row each, which the "uci" reply
// announces and "setoption" reads, in the order of the reply.
#pragma once

#include <string_view>

#include "base/threads.h"
#include "eval/pawntable.h"
#include "search/limits.h"
#include "search/transtable.h"
#include "uci/strength.h"

namespace uci {

enum class OptionType { Spin, Check, Button };

// How a name is announced and matched. The engine's own options are
// announced "type spin min .. max .. default .." and recognised by the first
// word of their names (any text that starts with it, in any case, so the
// short form works as well as the long one). The names that interfaces and
// testing frameworks set by themselves are announced in their usual order,
// "type spin default .. min .. max ..", and recognised only whole (in any
// case), followed by the end of the text or by " value".
enum class OptionNames { Own, Standard };

struct OptionRow {
    const char* name;  // as announced, the note aside
    // A note announced as a piece of its own after the name (and part of the
    // whole name that interfaces send back), or nullptr.
    const char* note;
    OptionType type;
    OptionNames names;
    int min, max;
    int defaultValue;  // a check: 0 for false, 1 for true
    // What setting it does, with the value within min and max (a check: 1
    // for "true", 0 for "false"; a button: 0). Returns the value to echo.
    int (*set)(int value);
    // The echo's format, with the value that set returned; nullptr for none.
    const char* echo;
};

// The effects of the rows, in options.cpp.
namespace optionEffects {
int transTableSize(int megabytes);
int pawnTableSize(int megabytes);
int titanicMode(int on);
int titanicThreads(int count);
int lineCount(int count);
int lineSpread(int centipawns);
int threads(int count);
int ponder(int on);
int clearHash(int);
int moveOverhead(int milliseconds);
int skillLevel(int level);
int limitStrength(int on);
int elo(int rating);
int chess960(int on);
}  // namespace optionEffects

// The rows by kind: an own option's spin or check, a standard spin, check
// or button (the standard checks and the button all start off).
constexpr OptionRow ownSpin(const char* name, const char* note, int min, int max, int defaultValue, int (*set)(int),
                            const char* echo) {
    return {name, note, OptionType::Spin, OptionNames::Own, min, max, defaultValue, set, echo};
}
constexpr OptionRow ownCheck(const char* name, bool defaultValue, int (*set)(int)) {
    return {name, nullptr, OptionType::Check, OptionNames::Own, 0, 1, defaultValue, set, nullptr};
}
constexpr OptionRow standardSpin(const char* name, int min, int max, int defaultValue, int (*set)(int),
                                 const char* echo = nullptr) {
    return {name, nullptr, OptionType::Spin, OptionNames::Standard, min, max, defaultValue, set, echo};
}
constexpr OptionRow standardCheck(const char* name, int (*set)(int)) {
    return {name, nullptr, OptionType::Check, OptionNames::Standard, 0, 1, 0, set, nullptr};
}
constexpr OptionRow standardButton(const char* name, int (*set)(int)) {
    return {name, nullptr, OptionType::Button, OptionNames::Standard, 0, 0, 0, set, nullptr};
}

inline constexpr const char* DyadicNote = "Note: Only dyadic powers suffice terminally!";
inline constexpr int AllLinesSpread = 32767;
// The thread cap of "TitanicCPUsSizings" and its fixed split search.
inline constexpr int TitanicMaxThreads = 4;
// TranspositionalTabularSizing and Hash size the same table.
inline constexpr int DefaultHashMegabytes = 32;

// Adding an option is one row here, with its effect in options.cpp. A spin
// row gives its name, (an own one its note,) its range, its default, its
// effect and (if any) its echo.
inline constexpr OptionRow Options[] = {
    ownSpin("TranspositionalTabularSizing (Zobrist) in MegaBytes.", DyadicNote, 1, search::MaxTransTableMegabytes,
            DefaultHashMegabytes, optionEffects::transTableSize, "Optional TranspositionalTabularSizing %d\n"),
    ownSpin("PawnsZobrist in MegaBytes.", DyadicNote, 1, eval::MaxPawnTableMegabytes, 2, optionEffects::pawnTableSize,
            "Optional PawnsZobrist %d\n"),
    ownCheck("TitanicMode (Capitalist!)", false, optionEffects::titanicMode),
    ownSpin("TitanicCPUsSizings (Capitalist!)", nullptr, 1, TitanicMaxThreads, 1, optionEffects::titanicThreads,
            "Optional TitanicCPUsSizings (Capitalist!) %d\n"),
    ownSpin("MultiPV", nullptr, 1, search::MaxMultiPV, 1, optionEffects::lineCount, "Optional MultiPV %d\n"),
    ownSpin("MultiCentiPawnPV", nullptr, 1, AllLinesSpread, AllLinesSpread, optionEffects::lineSpread,
            "Optional MultiCentiPawnPV %d\n"),
    // The names that interfaces and testing frameworks set by themselves
    // (Hash with the echo of TranspositionalTabularSizing).
    standardSpin("Hash", 1, search::MaxTransTableMegabytes, DefaultHashMegabytes, optionEffects::transTableSize,
                 "Optional TranspositionalTabularSizing %d\n"),
    standardSpin("Threads", 1, base::MaxThreads, 1, optionEffects::threads),
    standardCheck("Ponder", optionEffects::ponder),
    standardButton("Clear Hash", optionEffects::clearHash),
    standardSpin("Move Overhead", 0, 5000, 100, optionEffects::moveOverhead),
    // The strength limit (uci/strength.h holds the scale).
    standardSpin("Skill Level", 0, strength::MaxSkill, strength::MaxSkill, optionEffects::skillLevel),
    standardCheck("UCI_LimitStrength", optionEffects::limitStrength),
    standardSpin("UCI_Elo", strength::MinElo, strength::MaxElo, strength::MinElo, optionEffects::elo),
    standardCheck("UCI_Chess960", optionEffects::chess960),
};

// The shortest text that names a row: the first word of an own option's
// name, a standard name whole.
constexpr std::string_view optionKey(const OptionRow& row) {
    const std::string_view name = row.name;
    return row.names == OptionNames::Own ? name.substr(0, name.find(' ')) : name;
}

// The row of an option by its name as announced (the note aside) or by its
// key; a name that no row has does not compile.
consteval const OptionRow& optionRow(std::string_view name) {
    for (const OptionRow& row : Options)
        if (name == row.name || name == optionKey(row)) return row;
    throw "no option of that name";
}
consteval int optionDefault(std::string_view name) { return optionRow(name).defaultValue; }

// The option lines of the "uci" reply.
void announceOptions();

// The text after "setoption name ": the first row whose name it gives; the
// value is the text six characters after the first "value" in it (after the
// word and one blank). A spin's value is a decimal number, saturated to the
// row's range; a check's is "true" or "false" in any case (anything else
// leaves the option as it is). Without "value" only a button acts.
void setOption(const char* text);

}  // namespace uci
