// Small helpers that many tests share: reading the engine's output lines
// (the replies after the banner, counts, the moves and scores of reports),
// the protocol text of a move of the table-free model, the legal moves of a
// position, and the table entries of a key.
#pragma once

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/position.h"
#include "eval/evaluate.h"
#include "movegen/generate.h"
#include "movegen/reference.h"
#include "search/transtable.h"
#include "support/run_engine.h"

namespace testsupport {

using Lines = std::vector<std::string>;

// Output after the two banner lines.
inline Lines replies(const EngineRun& run) {
    return run.lines.size() < 2 ? Lines{} : Lines(run.lines.begin() + 2, run.lines.end());
}

// How many lines start with the prefix.
inline int countPrefix(const Lines& lines, const std::string& prefix) {
    int n = 0;
    for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
}

// Index of the first line that starts with the prefix, or -1.
inline int indexOf(const Lines& lines, const std::string& prefix) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
}

// Coordinate text as the protocol writes it (the model marks castling and
// en passant in its own texts).
inline std::string uciText(unsigned m) {
    std::string t = reference::moveText(m);
    return t.substr(0, t.find('('));
}

// The protocol texts of the legal moves of a FEN, by the table-free model.
inline std::vector<std::string> legalTexts(const std::string& fen) {
    reference::initTables();
    std::vector<std::string> out;
    for (auto m : reference::legalMoves(reference::parseFen(fen))) out.push_back(uciText(m));
    return out;
}

// A principal-variation report ("info ... pv <moves>").
inline bool isPvLine(const std::string& l) { return l.rfind("info ", 0) == 0 && l.find(" pv ") != std::string::npos; }

// The first move of every principal-variation report.
inline Lines pvFirstMoves(const Lines& lines) {
    Lines out;
    for (const auto& l : lines)
        if (isPvLine(l)) {
            std::istringstream in(l.substr(l.find(" pv ") + 4));
            std::string m;
            in >> m;
            out.push_back(m);
        }
    return out;
}

// The move of the last "bestmove" line ("" when there is none).
inline std::string bestMoveOf(const Lines& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->rfind("bestmove ", 0) == 0) {
            std::istringstream in(it->substr(9));
            std::string m;
            in >> m;
            return m;
        }
    return "";
}

// The score of a report as "cp <n>" or "mate <n>", whichever order the
// line writes a bound word in ("score cp 14 lowerbound", "lowerbound cp 14");
// "" when the line has none.
inline std::string scoreOf(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    while (in >> word) {
        if (word == "score" || word == "lowerbound" || word == "upperbound") {
            std::string kind, value;
            if (!(in >> kind)) return "";
            if (kind == "lowerbound" || kind == "upperbound") in >> kind;
            if (kind != "cp" && kind != "mate") continue;
            in >> value;
            return kind + " " + value;
        }
    }
    return "";
}

// The score of the last principal-variation report: the final one.
inline std::string finalScore(const Lines& lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (isPvLine(*it)) return scoreOf(*it);
    return "";
}

// The legal moves of the side to move of an engine position (the attack
// information is computed on the way).
inline std::vector<board::Move> legalMoves(board::Position& p) {
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, 0);
    const bool white = board::whiteToMove(p);
    board::MoveEntry list[2 * board::MoveListSize];
    board::MoveEntry* end =
        white ? movegen::generateAllMoves<board::White>(p, list) : movegen::generateAllMoves<board::Black>(p, list);
    std::vector<board::Move> legal;
    for (board::MoveEntry* e = list; e < end; ++e) {
        const board::Move m = board::entryMove(*e);
        if (white)
            board::makeMove<board::White>(p, m);
        else
            board::makeMove<board::Black>(p, m);
        eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
        const bool ok =
            white ? !board::checkersOf<board::White>(*p.current) : !board::checkersOf<board::Black>(*p.current);
        if (white)
            board::unmakeMove<board::White>(p, m);
        else
            board::unmakeMove<board::Black>(p, m);
        if (ok) legal.push_back(m);
    }
    return legal;
}

template <typename T>
bool contains(const std::vector<T>& items, const T& x) {
    for (const T& i : items)
        if (i == x) return true;
    return false;
}

// The entries of the key's bucket whose check matches the key.
inline std::vector<search::TransEntry> entriesOf(std::uint64_t key) {
    std::vector<search::TransEntry> found;
    const search::TransEntry* bucket = search::transBucket(key);
    for (int i = 0; i < 4; ++i) {
        const search::TransEntry e = search::loadTransEntry(bucket + i);
        if (e.check == static_cast<std::uint32_t>(key >> 32)) found.push_back(e);
    }
    return found;
}

}  // namespace testsupport
