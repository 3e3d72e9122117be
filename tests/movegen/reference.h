// A slow, table-free model of the board for the move-generation tests: a
// mailbox board with its own FEN reader, square-by-square attack walks, a
// from-scratch move list and a from-scratch move maker. Positions built from
// it get their attack information from the engine's computeAttackInfo.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/position.h"
#include "eval/attacks.h"
#include "movegen/exchange.h"
#include "movegen/history.h"

namespace reference {

using board::Bitboard;
using board::Move;

// Geometry, capture ordering and history as at start-up (idempotent).
inline void initTables() {
    static const bool done = [] {
        board::initTables();
        movegen::buildCaptureOrder();
        movegen::resetHistoryTable();
        return true;
    }();
    (void)done;
}

struct Board {
    std::uint8_t sq[64] = {};
    bool whiteToMove = true;
    std::uint8_t castling = 0;
    std::uint8_t ep = 0;
};

inline int colorOfCode(int c) { return c >> 3; }
inline int kindOfCode(int c) { return c & 7; }
inline bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }
inline int bishopCode(int color, int s) { return ((board::DarkSquares >> s) & 1 ? 5 : 4) + 8 * color; }

inline int codeOfLetter(char ch, int s) {
    const int color = ch >= 'a' ? 1 : 0;
    switch (ch | 0x20) {
        case 'p':
            return 1 + 8 * color;
        case 'n':
            return 2 + 8 * color;
        case 'k':
            return 3 + 8 * color;
        case 'b':
            return bishopCode(color, s);
        case 'r':
            return 6 + 8 * color;
        case 'q':
            return 7 + 8 * color;
    }
    return -1;
}
inline char letterOfCode(int c) {
    static const char* letters = ".PNKBBRQ.pnkbbrq";
    return letters[c];
}

inline int squareOf(const std::string& t) { return (t[0] - 'a') + 8 * (t[1] - '1'); }
inline std::string squareName(int s) { return {char('a' + (s & 7)), char('1' + (s >> 3))}; }

inline Board parseFen(const std::string& fen) {
    Board b;
    std::istringstream in(fen);
    std::string placement, side, castle, ep;
    in >> placement >> side >> castle >> ep;
    int r = 7, f = 0;
    for (char ch : placement) {
        if (ch == '/') {
            --r;
            f = 0;
        } else if (ch >= '1' && ch <= '8') {
            f += ch - '0';
        } else {
            const int s = f + 8 * r;
            b.sq[s] = static_cast<std::uint8_t>(codeOfLetter(ch, s));
            ++f;
        }
    }
    b.whiteToMove = side != "b";
    for (char ch : castle) {
        if (ch == 'K') b.castling |= 1;
        if (ch == 'Q') b.castling |= 2;
        if (ch == 'k') b.castling |= 4;
        if (ch == 'q') b.castling |= 8;
    }
    b.ep = ep.size() == 2 ? static_cast<std::uint8_t>(squareOf(ep)) : 0;
    return b;
}

inline std::string toFen(const Board& b) {
    std::string out;
    for (int r = 7; r >= 0; --r) {
        int run = 0;
        for (int f = 0; f < 8; ++f) {
            const int c = b.sq[f + 8 * r];
            if (!c) {
                ++run;
                continue;
            }
            if (run) out += char('0' + run);
            run = 0;
            out += letterOfCode(c);
        }
        if (run) out += char('0' + run);
        if (r) out += '/';
    }
    out += b.whiteToMove ? " w " : " b ";
    std::string c;
    if (b.castling & 1) c += 'K';
    if (b.castling & 2) c += 'Q';
    if (b.castling & 4) c += 'k';
    if (b.castling & 8) c += 'q';
    out += c.empty() ? "-" : c;
    out += ' ';
    out += b.ep ? squareName(b.ep) : std::string("-");
    return out;
}

inline std::string moveText(unsigned m) {
    std::string t = squareName(board::moveFrom(m)) + squareName(board::moveTo(m));
    const int kind = board::moveKind(m);
    if (kind >= board::MovePromoteKnight) t += "nbrq"[(kind >> 12) - 4];
    if (kind == board::MoveCastling) t += "(O-O)";
    if (kind == board::MoveEnPassant) t += "(ep)";
    return t;
}

// The board flipped top to bottom with the colours exchanged.
inline Board mirror(const Board& b) {
    Board m;
    for (int s = 0; s < 64; ++s) {
        const int c = b.sq[s];
        if (!c) continue;
        const int t = s ^ 56;
        const int kind = kindOfCode(c);
        const int color = colorOfCode(c) ^ 1;
        m.sq[t] = static_cast<std::uint8_t>(kind == 4 || kind == 5 ? bishopCode(color, t) : kind + 8 * color);
    }
    m.whiteToMove = !b.whiteToMove;
    m.castling = static_cast<std::uint8_t>(((b.castling & 3) << 2) | ((b.castling >> 2) & 3));
    m.ep = b.ep ? static_cast<std::uint8_t>(b.ep ^ 56) : 0;
    return m;
}
inline Move mirrorMove(unsigned m) {
    return static_cast<Move>((m & 0x7000) | ((board::moveFrom(m) ^ 56) << 6) | (board::moveTo(m) ^ 56));
}

// ---- Attacks by walking rays.

constexpr int KnightSteps[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
constexpr int KingSteps[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
constexpr int Diagonals[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
constexpr int Straights[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};

inline bool movesDiagonally(int c) {
    const int k = kindOfCode(c);
    return k == 4 || k == 5 || k == 7;
}
inline bool movesStraight(int c) {
    const int k = kindOfCode(c);
    return k == 6 || k == 7;
}

// The squares the piece on s attacks.
inline Bitboard attacksFrom(const Board& b, int s) {
    const int c = b.sq[s];
    const int f = s & 7, r = s >> 3;
    Bitboard out = 0;
    auto leap = [&](const int(*steps)[2], int n) {
        for (int i = 0; i < n; ++i)
            if (onBoard(f + steps[i][0], r + steps[i][1])) out |= 1ULL << (f + steps[i][0] + 8 * (r + steps[i][1]));
    };
    auto slide = [&](const int(*dirs)[2]) {
        for (int i = 0; i < 4; ++i)
            for (int ff = f + dirs[i][0], rr = r + dirs[i][1]; onBoard(ff, rr); ff += dirs[i][0], rr += dirs[i][1]) {
                out |= 1ULL << (ff + 8 * rr);
                if (b.sq[ff + 8 * rr]) break;
            }
    };
    switch (kindOfCode(c)) {
        case 1: {
            const int dr = colorOfCode(c) ? -1 : 1;
            if (onBoard(f - 1, r + dr)) out |= 1ULL << (f - 1 + 8 * (r + dr));
            if (onBoard(f + 1, r + dr)) out |= 1ULL << (f + 1 + 8 * (r + dr));
            break;
        }
        case 2:
            leap(KnightSteps, 8);
            break;
        case 3:
            leap(KingSteps, 8);
            break;
        default:
            if (movesDiagonally(c)) slide(Diagonals);
            if (movesStraight(c)) slide(Straights);
    }
    return out;
}

inline Bitboard attacksBy(const Board& b, int color) {
    Bitboard out = 0;
    for (int s = 0; s < 64; ++s)
        if (b.sq[s] && colorOfCode(b.sq[s]) == color) out |= attacksFrom(b, s);
    return out;
}
inline int kingSquare(const Board& b, int color) {
    for (int s = 0; s < 64; ++s)
        if (b.sq[s] == 3 + 8 * color) return s;
    return -1;
}
inline bool kingAttacked(const Board& b, int color) { return (attacksBy(b, color ^ 1) >> kingSquare(b, color)) & 1; }
inline int sideColor(const Board& b) { return b.whiteToMove ? 0 : 1; }

// ---- Moves from scratch.

// Every move the engine's generators may list when the side is not in check
// (captures with the whole enemy as target plus quiet moves): king steps onto
// attacked empty squares are left out, king captures are not.
// With `allKingSteps` the king steps onto attacked squares are kept and
// castling is left out: the candidates of the legality filter.
inline std::vector<Move> pseudoLegalMoves(const Board& b, bool allKingSteps = false) {
    std::vector<Move> out;
    const int us = sideColor(b);
    const Bitboard enemyAttacks = attacksBy(b, us ^ 1);
    auto own = [&](int s) { return b.sq[s] && colorOfCode(b.sq[s]) == us; };
    auto enemy = [&](int s) { return b.sq[s] && colorOfCode(b.sq[s]) != us; };
    for (int s = 0; s < 64; ++s) {
        if (!own(s)) continue;
        const int kind = kindOfCode(b.sq[s]);
        const int f = s & 7, r = s >> 3;
        if (kind == 1) {
            const int dr = us ? -1 : 1;
            const int last = us ? 0 : 7, start = us ? 6 : 1;
            auto add = [&](int to) {
                if ((to >> 3) == last)
                    for (int k = 4; k <= 7; ++k) out.push_back(board::makeMoveCode(s, to, k << 12));
                else
                    out.push_back(board::makeMoveCode(s, to));
            };
            const int ahead = s + 8 * dr;
            if (!b.sq[ahead]) {
                add(ahead);
                if (r == start && !b.sq[ahead + 8 * dr]) out.push_back(board::makeMoveCode(s, ahead + 8 * dr));
            }
            for (int df : {-1, 1}) {
                if (!onBoard(f + df, r + dr)) continue;
                const int to = f + df + 8 * (r + dr);
                if (enemy(to)) add(to);
                if (b.ep && to == b.ep) out.push_back(board::makeMoveCode(s, to, board::MoveEnPassant));
            }
            continue;
        }
        const Bitboard targets = attacksFrom(b, s);
        for (int t = 0; t < 64; ++t) {
            if (!((targets >> t) & 1) || own(t)) continue;
            if (kind == 3 && !allKingSteps && !b.sq[t] && ((enemyAttacks >> t) & 1)) continue;
            out.push_back(board::makeMoveCode(s, t));
        }
        if (kind == 3 && !allKingSteps) {
            const int e1 = us ? 60 : 4;
            const int kingSide = us ? 4 : 1, queenSide = us ? 8 : 2;
            auto free = [&](int sq) { return !b.sq[sq]; };
            auto safe = [&](int sq) { return !((enemyAttacks >> sq) & 1); };
            if (s == e1 && (b.castling & kingSide) && free(e1 + 1) && free(e1 + 2) && safe(e1 + 1) && safe(e1 + 2))
                out.push_back(board::makeMoveCode(e1, e1 + 2, board::MoveCastling));
            if (s == e1 && (b.castling & queenSide) && free(e1 - 1) && free(e1 - 2) && free(e1 - 3) && safe(e1 - 1) &&
                safe(e1 - 2))
                out.push_back(board::makeMoveCode(e1, e1 - 2, board::MoveCastling));
        }
    }
    return out;
}

constexpr std::uint8_t CastlingMask[64] = {13, 15, 15, 15, 12, 15, 15, 14, 15, 15, 15, 15, 15, 15, 15, 15,
                                           15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                           15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
                                           15, 15, 15, 15, 15, 15, 15, 15, 7,  15, 15, 15, 3,  15, 15, 11};

inline Board applyMove(const Board& b, unsigned m) {
    Board n = b;
    const int from = board::moveFrom(m), to = board::moveTo(m), kind = board::moveKind(m);
    const int piece = b.sq[from];
    const int us = colorOfCode(piece);
    n.sq[from] = 0;
    n.sq[to] = static_cast<std::uint8_t>(piece);
    n.ep = 0;
    n.castling = static_cast<std::uint8_t>(b.castling & CastlingMask[from] & CastlingMask[to]);
    if (kind == board::MoveEnPassant) n.sq[to + (us ? 8 : -8)] = 0;
    if (kind == board::MoveCastling) {
        const int rookFrom = to > from ? to + 1 : to - 2, rookTo = to > from ? to - 1 : to + 1;
        n.sq[rookTo] = n.sq[rookFrom];
        n.sq[rookFrom] = 0;
    }
    if (kind >= board::MovePromoteKnight) {
        const int k = (kind >> 12) - 4;  // 0 knight, 1 bishop, 2 rook, 3 queen
        n.sq[to] = static_cast<std::uint8_t>(k == 1 ? bishopCode(us, to) : (k == 0 ? 2 : k == 2 ? 6 : 7) + 8 * us);
    }
    if (kindOfCode(piece) == 1 && (from ^ to) == 16) {
        const int f = to & 7;
        const int enemyPawn = 1 + 8 * (us ^ 1);
        if ((f > 0 && b.sq[to - 1] == enemyPawn) || (f < 7 && b.sq[to + 1] == enemyPawn))
            n.ep = static_cast<std::uint8_t>((from + to) / 2);
    }
    n.whiteToMove = !b.whiteToMove;
    return n;
}

// A move is legal when the mover's king is not attacked afterwards (a king
// next to the other king counts as attacked).
inline bool isLegal(const Board& b, unsigned m) { return !kingAttacked(applyMove(b, m), sideColor(b)); }

inline std::vector<Move> legalMoves(const Board& b) {
    std::vector<Move> out;
    const bool inCheck = kingAttacked(b, sideColor(b));
    for (Move m : pseudoLegalMoves(b, inCheck))
        if (isLegal(b, m)) out.push_back(m);
    return out;
}

// ---- The engine's record built from the model.

// ---- The exchange test, walked square by square on the mailbox board from
// its rule: whether the piece that the side to move moves with m survives
// the captures on its destination without losing more than 60. Pieces of
// the enemy pinned to their king by one of ours, other than the mover, take
// part only along their pin; the least valuable attacker of each side
// recaptures in turn, sliders behind a used piece joining in.
inline bool exchangeIsSafe(const Board& b, unsigned m) {
    const int us = sideColor(b), them = us ^ 1;
    const int f = (m >> 6) & 63, t = m & 63;
    auto kind = [&](int s) { return kindOfCode(b.sq[s]); };
    auto mine = [&](int s) { return b.sq[s] && colorOfCode(b.sq[s]) == us; };
    auto theirs = [&](int s) { return b.sq[s] && colorOfCode(b.sq[s]) == them; };
    auto diagonal = [&](int s) { return b.sq[s] && movesDiagonally(b.sq[s]); };
    auto straight = [&](int s) { return b.sq[s] && movesStraight(b.sq[s]); };
    auto pieceValue = [&](int s) {
        static const int v[8] = {0, 100, 325, 12345678, 325, 325, 500, 975};
        return v[kind(s)];
    };
    // The step from a to b when they share a rank, file or diagonal, and
    // whether that line is diagonal; false when they share none.
    auto lineStep = [](int a, int c, int& df, int& dr) {
        const int fa = a & 7, ra = a >> 3, fc = c & 7, rc = c >> 3;
        if (a == c) return false;
        if (fa != fc && ra != rc && std::abs(fa - fc) != std::abs(ra - rc)) return false;
        df = (fc > fa) - (fc < fa);
        dr = (rc > ra) - (rc < ra);
        return true;
    };
    // The first occupied square from s going (df, dr), or -1.
    auto firstFrom = [&](int s, int df, int dr) {
        for (int ff = (s & 7) + df, rr = (s >> 3) + dr; onBoard(ff, rr); ff += df, rr += dr)
            if (b.sq[ff + 8 * rr]) return ff + 8 * rr;
        return -1;
    };

    // 1. The enemy's pinned pieces that cannot take on t.
    Bitboard excluded = 0;
    const int king = kingSquare(b, them);
    for (int d = 0; d < 8; ++d) {
        const int df = KingSteps[d][0], dr = KingSteps[d][1];
        const bool diag = df != 0 && dr != 0;
        const int s = firstFrom(king, df, dr);
        if (s < 0 || !theirs(s)) continue;
        const int pinner = firstFrom(s, df, dr);
        if (pinner < 0 || !mine(pinner) || !(diag ? diagonal(pinner) : straight(pinner))) continue;
        int tf, tr;
        const bool alongPin = lineStep(s, t, tf, tr) && ((tf == df && tr == dr) || (tf == -df && tr == -dr));
        if (pinner != f && !alongPin) excluded |= 1ULL << s;
    }
    auto joins = [&](int s) { return !((excluded >> s) & 1); };
    auto bit = [](int s) { return 1ULL << s; };

    // 2-5. Values and the early exits.
    const int v = pieceValue(f), u = pieceValue(t), d = v - u;
    const int pawnRank = them == 0 ? -1 : 1;  // where an enemy pawn attacking t stands
    const int ownPawnRank = -pawnRank;
    Bitboard attackers = 0;
    for (int df : {-1, 1}) {
        const int ff = (t & 7) + df;
        if (onBoard(ff, (t >> 3) + pawnRank)) {
            const int s = ff + 8 * ((t >> 3) + pawnRank);
            if (theirs(s) && kind(s) == 1 && joins(s)) {
                if (d > 100) return false;
                attackers |= bit(s);
            }
        }
        if (onBoard(ff, (t >> 3) + ownPawnRank)) {
            const int s = ff + 8 * ((t >> 3) + ownPawnRank);
            if (mine(s) && kind(s) == 1) attackers |= bit(s);
        }
    }
    for (const auto& step : KnightSteps) {
        const int ff = (t & 7) + step[0], rr = (t >> 3) + step[1];
        if (!onBoard(ff, rr)) continue;
        const int s = ff + 8 * rr;
        if (kind(s) != 2 || !(mine(s) || (theirs(s) && joins(s)))) continue;
        if (theirs(s) && d > 325) return false;
        attackers |= bit(s);
    }
    auto slider = [&](int s, bool diag) {
        return s >= 0 && (diag ? diagonal(s) : straight(s)) && (mine(s) || joins(s));
    };
    for (int i = 0; i < 8; ++i) {
        const int df = KingSteps[i][0], dr = KingSteps[i][1];
        const bool diag = df != 0 && dr != 0;
        const int s = firstFrom(t, df, dr);
        if (s < 0) continue;
        if (slider(s, diag)) {
            if (diag && theirs(s) && (kind(s) == 4 || kind(s) == 5) && d > 325) return false;
            attackers |= bit(s);
        }
        if (kind(s) == 3 && std::max(std::abs((s & 7) - (t & 7)), std::abs((s >> 3) - (t >> 3))) == 1)
            attackers |= bit(s);
    }
    attackers &= ~(bit(f) | bit(t));
    Bitboard open = ~(bit(f) | bit(t));

    // The slider behind `s` on its line to t, if it may still join.
    auto behind = [&](int s) -> Bitboard {
        int df, dr;
        if (!lineStep(t, s, df, dr)) return 0;
        const int x = firstFrom(s, df, dr);
        return x >= 0 && ((open >> x) & 1) && slider(x, df != 0 && dr != 0) ? bit(x) : 0;
    };
    // 7. The x-ray behind the mover.
    attackers |= behind(f);

    // 8-9. The captures in turn, least valuable first.
    auto least = [&](int side, int& value) {
        static const int order[6] = {1, 2, 4, 6, 7, 3};  // pawn, knight, bishop, rook, queen, king
        static const int values[8] = {0, 100, 325, 0, 325, 325, 500, 975};
        for (int k : order)
            for (int s = 0; s < 64; ++s)
                if (((attackers >> s) & 1) && b.sq[s] && colorOfCode(b.sq[s]) == side &&
                    (kind(s) == k || (k == 4 && kind(s) == 5))) {
                    value = k == 3 ? (side == us ? 23456 : 12345) : values[kind(s)];
                    return s;
                }
        return -1;
    };
    int balance = u - v;
    for (;;) {
        open &= ~attackers;
        int value = 0;
        int s = least(them, value);
        if (s < 0) return true;
        attackers &= ~bit(s);
        if (kind(s) >= 4) attackers |= behind(s);
        balance += value;
        if (balance < -60) return false;

        s = least(us, value);
        if (s < 0) return false;
        if (kind(s) == 3 && balance > 6174) return true;
        attackers &= ~bit(s);
        if (kind(s) >= 4) attackers |= behind(s);
        balance -= value;
        if (balance >= -60) return true;
    }
}

struct Fixture {
    board::Position pos;
    board::PlyState stack[4];
};

inline void build(const Board& b, Fixture& fx) {
    std::memset(&fx, 0, sizeof fx);
    board::Position& p = fx.pos;
    p.stateStack = fx.stack;
    p.current = fx.stack;
    for (int s = 0; s < 64; ++s) {
        const int c = b.sq[s];
        p.board[s] = static_cast<std::uint8_t>(c);
        if (!c) continue;
        p.pieces[c] |= 1ULL << s;
        p.pieces[c & 8] |= 1ULL << s;
        p.occupied |= 1ULL << s;
        p.occupiedFileMajor |= board::fileMajorSet[s];
        p.occupiedA8H1 |= board::a8h1Set[s];
        p.occupiedA1H8 |= board::a1h8Set[s];
        if (c == 3) p.whiteKingSquare = static_cast<std::uint8_t>(s);
        if (c == 11) p.blackKingSquare = static_cast<std::uint8_t>(s);
    }
    p.sideToMove = b.whiteToMove ? 1 : 0;
    p.current->castling = b.castling;
    p.current->epSquare = b.ep;
    board::setStandardCastlingRooks(p);
    board::layOutCastling(p);
    eval::computeAttackInfo(p);
}

// ---- Random positions.

// A random placement with both kings, legal for the side to move (the other
// king is not attacked), with castling rights where king and rook stand at
// home and sometimes an en-passant square behind a pawn that may just have
// made its double step.
inline Board randomPlacement(std::mt19937_64& rng) {
    for (;;) {
        Board b;
        auto pick = [&](int n) { return static_cast<int>(rng() % n); };
        const int whiteKing = pick(64);
        int blackKing;
        do blackKing = pick(64);
        while (blackKing == whiteKing);
        b.sq[whiteKing] = 3;
        b.sq[blackKing] = 11;
        const int count = pick(26);
        static const int kinds[] = {1, 1, 1, 1, 2, 4, 6, 7, 1, 2, 6};
        for (int i = 0; i < count; ++i) {
            const int s = pick(64);
            if (b.sq[s]) continue;
            const int color = pick(2);
            int kind = kinds[pick(11)];
            if (kind == 1 && ((s >> 3) == 0 || (s >> 3) == 7)) continue;
            b.sq[s] = static_cast<std::uint8_t>(kind == 4 ? bishopCode(color, s) : kind + 8 * color);
        }
        b.whiteToMove = pick(2) == 0;
        if (b.sq[4] == 3 && b.sq[7] == 6 && pick(2)) b.castling |= 1;
        if (b.sq[4] == 3 && b.sq[0] == 6 && pick(2)) b.castling |= 2;
        if (b.sq[60] == 11 && b.sq[63] == 14 && pick(2)) b.castling |= 4;
        if (b.sq[60] == 11 && b.sq[56] == 14 && pick(2)) b.castling |= 8;
        // En passant: an enemy pawn on its fourth rank with empty squares
        // behind it and one of our pawns beside it.
        const int us = sideColor(b);
        const int fourth = us ? 3 : 4, dr = us ? -1 : 1;
        std::vector<int> candidates;
        for (int f = 0; f < 8; ++f) {
            const int s = f + 8 * fourth;
            if (b.sq[s] != 1 + 8 * (us ^ 1) || b.sq[s + 8 * dr] || b.sq[s + 16 * dr]) continue;
            const int ownPawn = 1 + 8 * us;
            if ((f > 0 && b.sq[s - 1] == ownPawn) || (f < 7 && b.sq[s + 1] == ownPawn)) candidates.push_back(s);
        }
        if (!candidates.empty() && pick(3))
            b.ep = static_cast<std::uint8_t>(candidates[pick(candidates.size())] + 8 * dr);
        if (kingAttacked(b, us ^ 1)) continue;
        // No more than two checkers, as in any reachable position.
        int checkers = 0;
        const int king = kingSquare(b, us);
        for (int s = 0; s < 64; ++s)
            if (b.sq[s] && colorOfCode(b.sq[s]) != us && ((attacksFrom(b, s) >> king) & 1)) ++checkers;
        if (checkers > 2) continue;
        return b;
    }
}

// Positions along random legal games from a start.
inline void randomGame(const Board& start, int plies, std::mt19937_64& rng, std::vector<Board>& out) {
    Board b = start;
    for (int i = 0; i < plies; ++i) {
        out.push_back(b);
        const std::vector<Move> moves = legalMoves(b);
        if (moves.empty()) return;
        b = applyMove(b, moves[rng() % moves.size()]);
    }
    out.push_back(b);
}

// A spread of positions: perft-suite positions, random games from them and
// random placements.
inline std::vector<Board> samplePositions(int games, int placements, std::uint64_t seed = 12345) {
    static const char* starts[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P3/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
        "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
        "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
    };
    std::mt19937_64 rng(seed);
    std::vector<Board> out;
    for (int g = 0; g < games; ++g) randomGame(parseFen(starts[g % 9]), 10 + static_cast<int>(rng() % 70), rng, out);
    for (int i = 0; i < placements; ++i) out.push_back(randomPlacement(rng));
    return out;
}

}  // namespace reference
