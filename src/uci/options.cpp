#include "uci/options.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/output.h"
#include "base/text.h"
#include "board/fen.h"
#include "eval/pawntable.h"
#include "search/transtable.h"
#include "uci/commands.h"
#include "uci/state.h"
#include "uci/timecontrol.h"

namespace uci {

namespace optionEffects {

int transTableSize(int megabytes) { return search::resizeTransTable(megabytes); }
int pawnTableSize(int megabytes) { return eval::resizePawnTable(megabytes); }
// The Titanic options run the fixed split search.
int titanicMode(int on) {
    session.scalingThreads = false;
    return session.multiThreadMode = on != 0;
}
int titanicThreads(int count) {
    session.scalingThreads = false;
    return session.threadCount = count;
}
int lineCount(int count) { return session.multiPV = count; }
int lineSpread(int centipawns) { return session.multiCentiPawnPV = centipawns; }
// The thread count and the switch of the parallel search at once: whichever
// of this and the two Titanic options came last holds.
int threads(int count) {
    session.threadCount = count;
    session.multiThreadMode = count > 1;
    session.scalingThreads = true;
    return count;
}
int ponder(int on) { return session.ponderOption = on != 0; }
int clearHash(int) {
    clearSearchMemory();
    return 0;
}
int moveOverhead(int milliseconds) {
    session.moveOverhead = static_cast<std::int64_t>(milliseconds) * 1000;
    return milliseconds;
}
// Of Skill Level and the two rating options, whichever was set last holds.
int skillLevel(int level) {
    session.skillLevel = level;
    session.skillSetLast = true;
    return level;
}
int limitStrength(int on) {
    session.limitStrength = on != 0;
    session.skillSetLast = false;
    return on;
}
int elo(int rating) {
    session.elo = rating;
    session.skillSetLast = false;
    return rating;
}
int chess960(int on) { return board::chess960 = on != 0; }

}  // namespace optionEffects

namespace {

// The text (after "setoption name ") names the row: it starts with the key
// of an own option; it is a standard name, whole or followed by " value".
constexpr bool namesRow(std::string_view text, const OptionRow& row) {
    const std::string_view key = optionKey(row);
    if (!base::startsAnyCase(text, key)) return false;
    return row.names == OptionNames::Own || text.size() == key.size() || text.substr(key.size()).starts_with(" value");
}

// No text names two rows, so the order of the rows decides only the order of
// the reply.
constexpr bool eachTextNamesOneRow() {
    for (const OptionRow& a : Options)
        for (const OptionRow& b : Options)
            if (&a != &b && (namesRow(optionKey(a), b) || namesRow(a.name, b))) return false;
    return true;
}
static_assert(eachTextNamesOneRow(), "an option's name must not name another option");

// "type spin min 1 max 4 default 1" and the like; `out` holds 80 characters.
void typeText(const OptionRow& row, char* out) {
    switch (row.type) {
        case OptionType::Spin:
            if (row.names == OptionNames::Own)
                std::snprintf(out, 80, "type spin min %d max %d default %d", row.min, row.max, row.defaultValue);
            else
                std::snprintf(out, 80, "type spin default %d min %d max %d", row.defaultValue, row.min, row.max);
            break;
        case OptionType::Check:
            std::snprintf(out, 80, "type check default %s", row.defaultValue ? "true" : "false");
            break;
        case OptionType::Button:
            std::snprintf(out, 80, "type button");
            break;
    }
}

}  // namespace

void announceOptions() {
    char type[80];
    for (const OptionRow& row : Options) {
        typeText(row, type);
        if (row.note) {
            // Three pieces: the name, the note, the type.
            base::printLine("option name %s", row.name);
            base::printLine(" %s ", row.note);
            base::printLine("%s\n", type);
        } else {
            base::printLine("option name %s %s\n", row.name, type);
        }
    }
}

void setOption(const char* text) {
    // The value starts after "value" and one blank; a text that ends before
    // that has an empty value.
    const char* value = std::strstr(text, "value");
    if (value) value = std::strlen(value) >= 6 ? value + 6 : value + std::strlen(value);
    for (const OptionRow& row : Options) {
        if (!namesRow(text, row)) continue;
        if (row.type != OptionType::Button && !value) return;
        int v = 0;
        if (row.type == OptionType::Spin) {
            v = base::clampTo(base::readNumber(value), row.min, row.max);
        } else if (row.type == OptionType::Check) {
            if (base::equalsAnyCase(value, "true"))
                v = 1;
            else if (!base::equalsAnyCase(value, "false"))
                return;
        }
        const int echoed = row.set(v);
        if (row.echo) base::printLine(row.echo, echoed);
        return;
    }
}

}  // namespace uci
