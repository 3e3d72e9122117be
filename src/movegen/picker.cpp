#include "movegen/picker.h"

#include <cassert>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "eval/attacks.h"
#include "movegen/exchange.h"
#include "movegen/generate.h"
#include "movegen/history.h"

namespace movegen {

using namespace board;

namespace {

// The stages of the three sequences (the entry stages and the stages the
// searches test carry their public names).
constexpr std::uint32_t HashMove = StageFull, GenerateCaptures = StagePastHashMove, GoodCaptures = 2, FirstKiller = 3,
                        SecondKiller = 4, Quiet = StageQuiet, BadCaptures = 6;
constexpr std::uint32_t TargetsHashMove = StageTargetsChecks, TargetsGenerate = 8, TargetsCaptures = 9,
                        TargetsChecks = 10, InOrder = StageListInOrder;
constexpr std::uint32_t GainHashMove = StageCapturesChecksGain, GainGenerate = 13, GainCaptures = 14, GainChecks = 15,
                        GainMoves = StageGainMoves;
static_assert(ListStages == (1u << Quiet | 1u << TargetsChecks | 1u << InOrder | 1u << GainChecks | 1u << GainMoves),
              "the stages nextMove reads inline are those that hand out moves in list order");
static_assert(Quiet == SecondKiller + 1 && TargetsHashMove == BadCaptures + 1 && InOrder == TargetsChecks + 1 &&
              GainHashMove == InOrder + 1 && GainMoves == GainChecks + 1 && StageDone == GainMoves + 1);

// Takes the entry at index and swaps it against every larger entry behind it,
// so that the entry held at the end is the largest one left (compared as whole
// words: among equal ordering words the larger move code wins). 0 at the end.
inline MoveEntry selectLargest(MovePicker& mp) {
    MoveEntry held = mp.moves[mp.index];
    if (!held) return 0;
    mp.index += 1;
    for (MoveEntry* e = mp.moves + mp.index; *e; ++e) {
        if (held < *e) {
            const MoveEntry larger = *e;
            *e = held;
            held = larger;
        }
    }
    return held;
}

// The table move is handed out first when it is a pseudo-legal move here.
template <Color Us>
inline bool hashMoveFits(const Position& p, std::uint32_t hashMove) {
    return hashMove <= 0x7FFF && moveIsValid<Us>(p, static_cast<Move>(hashMove));
}

// A killer is tried when it is a quiet move of this position that the hash
// move has not already covered. One whose destination is now occupied comes,
// if at all, with the captures (but a castling king may land on its rook's
// square or its own, and castles quietly). The searches only make killers of
// ordinary moves and castling; any other kind is left to the generators (en
// passant and queen or checking knight promotions come with the captures even
// onto an empty square), so that no move is handed out twice.
inline bool killerKind(Move killer) { return moveKind(killer) == MoveOrdinary || moveKind(killer) == MoveCastling; }
template <Color Us>
inline bool killerFits(const Position& p, const MovePicker& mp, Move killer) {
    return killer != 0 && killer != mp.hashMove && killerKind(killer) &&
           (p.board[moveTo(killer)] == Empty || moveKind(killer) == MoveCastling) && moveIsValid<Us>(p, killer);
}
// The killers the quiet list drops: a killer of another kind stays in it.
inline Move quietKiller(Move killer) { return killerKind(killer) ? killer : NoMove; }

inline MoveEntry nextInOrder(MoveEntry* list, std::uint32_t& index) {
    const MoveEntry e = list[index];
    if (e) index += 1;
    return e;
}

}  // namespace

template <Color Us>
MoveEntry nextStagedMove(Position& p, MovePicker& mp) {
    const PlyState& st = *p.current;
    switch (mp.stage) {
        // ---- The full sequence of the ordinary node search.
        case HashMove:
            mp.stage = GenerateCaptures;
            if (hashMoveFits<Us>(p, mp.hashMove)) return mp.hashMove;
            [[fallthrough]];
        case GenerateCaptures:
            mp.stage = GoodCaptures;
            mp.index = 0;
            generateCaptures<Us>(p, mp.moves, piecesOf<Them<Us>>(p));
            [[fallthrough]];
        case GoodCaptures:
            while (const MoveEntry e = selectLargest(mp)) {
                if (entryMove(e) == mp.hashMove) continue;
                if ((e & ExchangeClassMask) || exchangeIsSafe<Us>(entryMove(e), p)) return e;
                // A losing capture waits until the quiet moves are done. When
                // the deferred list is full (one place stays for its
                // terminator) the capture is handed out at once instead: it
                // is searched too early, but never lost.
                if (mp.badCount >= BadCaptureRoom - 1) return e;
                mp.badCaptures[mp.badCount++] = e;
            }
            mp.stage = FirstKiller;
            if (killerFits<Us>(p, mp, st.killers[0])) return st.killers[0];
            [[fallthrough]];
        case FirstKiller:
            mp.stage = SecondKiller;
            if (killerFits<Us>(p, mp, st.killers[1])) return st.killers[1];
            [[fallthrough]];
        case SecondKiller: {
            mp.stage = Quiet;
            mp.index = 0;
            MoveEntry* const end = generateQuietMoves<Us>(p, mp.moves);
            // A table word too wide for a move matches no entry, here as in the captures.
            const Move hash = mp.hashMove <= 0xFFFF ? static_cast<Move>(mp.hashMove) : NoMove;
            sortQuietMoves(mp.moves, end, hash, quietKiller(st.killers[0]), quietKiller(st.killers[1]));
        }
            [[fallthrough]];
        case Quiet:
            if (const MoveEntry e = nextInOrder(mp.moves, mp.index)) return e;
            mp.stage = BadCaptures;
            mp.badCaptures[mp.badCount < BadCaptureRoom - 1 ? mp.badCount : BadCaptureRoom - 1] = 0;
            mp.index = 0;
            [[fallthrough]];
        case BadCaptures:
            return nextInOrder(mp.badCaptures, mp.index);

        // ---- Captures within captureTargets, then quiet checks.
        case TargetsHashMove:
            mp.stage = TargetsGenerate;
            if (hashMoveFits<Us>(p, mp.hashMove)) return mp.hashMove;
            [[fallthrough]];
        case TargetsGenerate:
            mp.stage = TargetsCaptures;
            mp.index = 0;
            generateCaptures<Us>(p, mp.moves, mp.captureTargets);
            [[fallthrough]];
        case TargetsCaptures:
            while (const MoveEntry e = selectLargest(mp))
                if (entryMove(e) != mp.hashMove) return e;
            mp.index = 0;
            mp.stage = TargetsChecks;
            generateQuietChecks<Us>(p, mp.moves, mp.captureTargets);
            [[fallthrough]];
        case TargetsChecks:
        case InOrder:
            return nextInOrder(mp.moves, mp.index);

        // ---- Captures, quiet checks, then the quiet moves of enough gain.
        case GainHashMove:
            mp.stage = GainGenerate;
            if (hashMoveFits<Us>(p, mp.hashMove)) return mp.hashMove;
            [[fallthrough]];
        case GainGenerate:
            mp.stage = GainCaptures;
            mp.index = 0;
            generateCaptures<Us>(p, mp.moves, piecesOf<Them<Us>>(p));
            [[fallthrough]];
        case GainCaptures:
            while (const MoveEntry e = selectLargest(mp))
                if (entryMove(e) != mp.hashMove) return e;
            mp.index = 0;
            mp.stage = GainChecks;
            generateQuietChecks<Us>(p, mp.moves, piecesOf<Them<Us>>(p));
            [[fallthrough]];
        case GainChecks:
            if (const MoveEntry e = nextInOrder(mp.moves, mp.index)) return e;
            mp.index = 0;
            mp.stage = GainMoves;
            generatePositionalMoves<Us>(p, mp.moves, mp.gainThreshold);
            [[fallthrough]];
        case GainMoves:
            return nextInOrder(mp.moves, mp.index);

        default:  // StageDone, or a record beyond the last stage
            return 0;
    }
}

// Written for White; the mirror helpers turn it into Black's test. Every
// square comes from six bits of the code and every other index is checked
// before it is used, so any 16-bit value is safe to test.
template <Color Us>
bool moveIsValid(const Position& p, Move move) {
    constexpr Color Enemy = Them<Us>;
    const PlyState& st = *p.current;
    if (move == 0 || move > 0x7FFF) return false;
    const Square f = moveFrom(move);
    const Square t = moveTo(move);
    const int kind = moveKind(move);
    // Castling, from the king's square with the right, through squares that
    // are empty but for the king and rook and that the enemy does not attack,
    // and not out of check. The king may land on its own square or on the
    // rook's.
    if (kind == MoveCastling) {
        const Square king = kingSquareOf<Us>(p);
        const Bitboard enemyAttacks = eval::attackSetOf<Enemy>(p);
        if (f != king || (enemyAttacks & squareBit[king])) return false;
        if (t != kingSideKingTo<Us> && t != queenSideKingTo<Us>) return false;
        const std::uint8_t right = static_cast<std::uint8_t>(castlingRight<Us>(t));
        const int i = rightIndex(right);
        return (st.castling & right) && !(p.occupied & p.castlingLayout.mustBeEmpty[i]) &&
               !(enemyAttacks & p.castlingLayout.kingPath[i]);
    }
    if (f == t) return false;

    // The origin holds one of our pieces; the destination is empty or holds
    // an enemy piece other than the king.
    const PieceCode piece = p.board[f];
    if (piece == Empty || colorOf(piece) != Us) return false;
    const PieceCode target = p.board[t];
    if (target != Empty && (colorOf(target) != Enemy || target == pieceOf<Enemy>(King))) return false;
    const Bitboard toBit = squareBit[t];

    switch (kindOf(piece)) {
        case Pawn: {
            // In our own orientation a pawn moves up the board.
            const int step = relativeSquare<Us>(t) - relativeSquare<Us>(f);
            const bool sideways = fileOf(t) - fileOf(f) == 1 || fileOf(f) - fileOf(t) == 1;
            const bool diagonal = (step == 7 || step == 9) && sideways;
            if (kind == MoveEnPassant) {
                // The pawn that has just made its double step stands behind
                // the en-passant square.
                return diagonal && st.epSquare != 0 && t == st.epSquare && target == Empty &&
                       relativeRank<Us>(t) == 5 && p.board[t - pawnForward<Us>] == pieceOf<Enemy>(Pawn);
            }
            // Promotion kinds exactly on the last rank.
            if ((relativeRank<Us>(t) == 7) != isPromotion(move)) return false;
            if (kind != MoveOrdinary && !isPromotion(move)) return false;
            if (diagonal) return target != Empty;
            if (step == 8) return target == Empty;
            if (step == 16) return relativeRank<Us>(f) == 1 && target == Empty && p.board[f + pawnForward<Us>] == Empty;
            return false;
        }
        case Knight:
            return kind == MoveOrdinary && (knightAttacks[f] & toBit);
        case LightBishop:
        case DarkBishop:
            return kind == MoveOrdinary && (bishopAttacksOf(p, f) & toBit);
        case Rook:
            return kind == MoveOrdinary && (rookAttacksOf(p, f) & toBit);
        case Queen:
            return kind == MoveOrdinary && (queenAttacksOf(p, f) & toBit);
        case King: {
            const Bitboard enemyAttacks = eval::attackSetOf<Enemy>(p);
            return kind == MoveOrdinary && (kingAttacks[f] & toBit) && !(enemyAttacks & toBit);
        }
        default:
            return false;
    }
}

bool moveIsValidForSideToMove(const Position& p, Move move) {
    return whiteToMove(p) ? moveIsValid<White>(p, move) : moveIsValid<Black>(p, move);
}

void sortQuietMoves(MoveEntry* begin, MoveEntry* end, Move hashMove, Move killer1, Move killer2) {
    // The list without the hash move and the killers, each word with its top
    // bit flipped so that the signed order of the copies is the unsigned
    // order of the words (the vector compares are signed), padded to whole
    // groups of eight with the smallest value, which is never larger.
    constexpr std::uint32_t Flip = 0x80000000u;
    alignas(16) std::int32_t kept[2 * MoveListSize + 8];
    int n = 0;
    for (const MoveEntry* e = begin; e != end; ++e) {
        const Move m = entryMove(*e);
        kept[n] = static_cast<std::int32_t>(*e ^ Flip);
        n += m != hashMove && m != killer1 && m != killer2;
    }
    for (int j = 0; j < 8; ++j) kept[n + j] = INT32_MIN;
    const int groups = (n + 7) / 8;
    // A generated list holds each move once, and the words of distinct moves
    // differ (the move is their low half): the number of larger words is
    // each word's place in the descending order, the order a stable sort
    // gives. It is found as the count of every other word less the smaller
    // ones (the padding among them), without a branch to mispredict, eight at
    // a time, for the short lists of a node.
    // Two words are placed in each pass, so that every group is loaded once
    // for both.
    int i = 0;
    for (; i + 1 < n; i += 2) {
        const std::int32_t first = kept[i], second = kept[i + 1];
        int smallerFirst = 0, smallerSecond = 0;
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < 8; ++l) {
                smallerFirst += first > kept[8 * g + l];
                smallerSecond += second > kept[8 * g + l];
            }
        begin[8 * groups - 1 - smallerFirst] = static_cast<MoveEntry>(first) ^ Flip;
        begin[8 * groups - 1 - smallerSecond] = static_cast<MoveEntry>(second) ^ Flip;
    }
    if (i < n) {
        const std::int32_t held = kept[i];
        int smaller = 0;
        for (int g = 0; g < groups; ++g)
            for (int l = 0; l < 8; ++l) smaller += held > kept[8 * g + l];
        begin[8 * groups - 1 - smaller] = static_cast<MoveEntry>(held) ^ Flip;
    }
#ifndef NDEBUG
    for (int i = 1; i < n; ++i) assert(begin[i - 1] > begin[i]);
#endif
    for (MoveEntry* e = begin + n; e != end; ++e) *e = 0;
}

template MoveEntry nextStagedMove<White>(Position&, MovePicker&);
template MoveEntry nextStagedMove<Black>(Position&, MovePicker&);
template bool moveIsValid<White>(const Position&, Move);
template bool moveIsValid<Black>(const Position&, Move);

}  // namespace movegen
