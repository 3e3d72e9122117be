// The engine's options, declared once: one row each, which the "uci" reply
// announces and "setoption" reads, in the order of the reply.
#pragma once

#include <string_view>

#include "base/threads.h"
#include "eval/pawntable.h"
#include "search/limits.h"
#include "search/transtable.h"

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
    const char* note = nullptr;
    OptionType type;
    OptionNames names = OptionNames::Standard;
    int min = 0, max = 0;
    int defaultValue = 0;  // a check: 0 for false, 1 for true
    // What setting it does, with the value within min and max (a check: 1
    // for "true", 0 for "false"; a button: 0). Returns the value to echo.
    int (*set)(int value);
    // The echo's format, with the value that set returned; nullptr for none.
    const char* echo = nullptr;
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
int chess960(int on);
}  // namespace optionEffects

inline constexpr const char* DyadicNote = "Note: Only dyadic powers suffice terminally!";
inline constexpr int AllLinesSpread = 32767;

// Adding an option is one row here (with its effect in options.cpp).
inline constexpr OptionRow Options[] = {
    {.name = "TranspositionalTabularSizing (Zobrist) in MegaBytes.",
     .note = DyadicNote,
     .type = OptionType::Spin,
     .names = OptionNames::Own,
     .min = 1,
     .max = search::MaxTransTableMegabytes,
     .defaultValue = 32,
     .set = optionEffects::transTableSize,
     .echo = "Optional TranspositionalTabularSizing %d\n"},
    {.name = "PawnsZobrist in MegaBytes.",
     .note = DyadicNote,
     .type = OptionType::Spin,
     .names = OptionNames::Own,
     .min = 1,
     .max = eval::MaxPawnTableMegabytes,
     .defaultValue = 2,
     .set = optionEffects::pawnTableSize,
     .echo = "Optional PawnsZobrist %d\n"},
    {.name = "TitanicMode (Capitalist!)",
     .type = OptionType::Check,
     .names = OptionNames::Own,
     .set = optionEffects::titanicMode},
    {.name = "TitanicCPUsSizings (Capitalist!)",
     .type = OptionType::Spin,
     .names = OptionNames::Own,
     .min = 1,
     .max = base::MaxThreads,
     .defaultValue = 1,
     .set = optionEffects::titanicThreads,
     .echo = "Optional TitanicCPUsSizings (Capitalist!) %d\n"},
    {.name = "MultiPV",
     .type = OptionType::Spin,
     .names = OptionNames::Own,
     .min = 1,
     .max = search::MaxMultiPV,
     .defaultValue = 1,
     .set = optionEffects::lineCount,
     .echo = "Optional MultiPV %d\n"},
    {.name = "MultiCentiPawnPV",
     .type = OptionType::Spin,
     .names = OptionNames::Own,
     .min = 1,
     .max = AllLinesSpread,
     .defaultValue = AllLinesSpread,
     .set = optionEffects::lineSpread,
     .echo = "Optional MultiCentiPawnPV %d\n"},
    // The names that interfaces and testing frameworks set by themselves.
    // Hash is the same table as TranspositionalTabularSizing, with its echo.
    {.name = "Hash",
     .type = OptionType::Spin,
     .min = 1,
     .max = search::MaxTransTableMegabytes,
     .defaultValue = 32,
     .set = optionEffects::transTableSize,
     .echo = "Optional TranspositionalTabularSizing %d\n"},
    {.name = "Threads",
     .type = OptionType::Spin,
     .min = 1,
     .max = base::MaxThreads,
     .defaultValue = 1,
     .set = optionEffects::threads},
    {.name = "Ponder", .type = OptionType::Check, .set = optionEffects::ponder},
    {.name = "Clear Hash", .type = OptionType::Button, .set = optionEffects::clearHash},
    {.name = "Move Overhead",
     .type = OptionType::Spin,
     .min = 0,
     .max = 5000,
     .defaultValue = 100,
     .set = optionEffects::moveOverhead},
    {.name = "UCI_Chess960", .type = OptionType::Check, .set = optionEffects::chess960},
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
