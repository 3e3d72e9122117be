#include "eval/evaluate.h"

#include <algorithm>

#include "eval/attacks.h"
#include "eval/gaintable.h"
#include "eval/material.h"
#include "eval/passed.h"
#include "eval/pawns.h"
#include "eval/pieces.h"

namespace eval {

using namespace board;

namespace {

// ==== Margins and weights of the evaluation driver.

// ---- Lazy estimate: taken when the estimate lies outside the caller's
// window by more than this margin for each consecutive lazy ply before it,
// so that the errors of chained estimates stay bounded.
constexpr int LazyMarginPerPly = 16;

// ---- Drawish pawn structures: the stronger side's score, up to this cap,
// is reduced by its draw factor, in 64ths.
constexpr int DrawFactorCap = 100;

// ---- King, bishop and knight against king: weights of the losing king's
// distance to the nearest edge and to the nearer corner of the bishop's
// colour, which cost the winning side.
constexpr int BishopKnightMateEdgeWeight = 10;
constexpr int BishopKnightMateCornerWeight = 20;

// ---- Fifty-move fade: past FiftyMoveFadeStart, the score is multiplied by
// (FiftyMoveFadeEnd - count) / 64: whole at the start, zero at the end.
constexpr int FiftyMoveFadeStart = 50;
constexpr int FiftyMoveFadeEnd = 114;

}  // namespace

EvalCacheEntry EvalCache[EvalCacheSize];

void clearEvalCache() {
    for (EvalCacheEntry& e : EvalCache) {
        e.word0.store(0, std::memory_order_relaxed);
        e.word1.store(0, std::memory_order_relaxed);
    }
}

namespace {

inline EvalCacheEntry& cacheSlot(std::uint64_t key) { return EvalCache[key & (EvalCacheSize - 1)]; }

inline bool cacheMatches(const EvalCacheEntry& e, std::uint64_t key, int& value) {
    const std::uint32_t w0 = e.word0.load(std::memory_order_relaxed);
    const std::uint32_t w1 = e.word1.load(std::memory_order_relaxed);
    if (w1 != static_cast<std::uint32_t>(key >> 32) || (w0 >> 16) != ((key >> 16) & 0xFFFF)) return false;
    value = static_cast<std::int16_t>(w0 & 0xFFFF);
    return true;
}

inline void cacheStore(EvalCacheEntry& e, std::uint64_t key, int evalScore) {
    e.word0.store(
        static_cast<std::uint32_t>(((key >> 16) & 0xFFFF) << 16) | (static_cast<std::uint32_t>(evalScore) & 0xFFFF),
        std::memory_order_relaxed);
    e.word1.store(static_cast<std::uint32_t>(key >> 32), std::memory_order_relaxed);
}

// The ply before the current one; none for the first record of the stack
// (a freshly set-up position), which therefore neither estimates lazily nor
// updates gains.
inline const PlyState* previousPly(const Position& pos) {
    return pos.current != pos.stateStack ? pos.current - 1 : nullptr;
}

// Positional gain of the quiet move just played, kept per thread, piece and
// squares: raised at once to a larger gain, lowered by one otherwise. slot is
// the move's entry, worked out (and fetched) when the evaluation began. Out
// of line: inlined into both of its calls it costs more than the call.
[[gnu::noinline]] void updateGain(const Position& pos, const PlyState* prev, Move move, std::int16_t* slot) {
    const PlyState& st = *pos.current;
    if (!move || !prev || prev->lazyEvalCount != 0 || st.captured != 0) return;
    // White made the move when Black is to move.
    int g = whiteToMove(pos) ? prev->positionalScore - st.positionalScore : st.positionalScore - prev->positionalScore;
    g = std::clamp(g, -32767, 32767);
    std::int16_t& e = *slot;
    e = static_cast<std::int16_t>(e > g ? e - 1 : g);
}

// The rules that call a position drawn although Strong is ahead.
template <Color Strong>
bool drawRuleApplies(const Position& pos, const PlyState& st) {
    constexpr Color Weak = Them<Strong>;
    const Bitboard strongPawns = pos.pieces[pieceOf<Strong>(Pawn)];
    const Bitboard weakPawns = pos.pieces[pieceOf<Weak>(Pawn)];
    const Square weakKing = kingSquareOf<Weak>(pos);

    // Stalemate: the weak side to move with a bare king and blocked pawns,
    // every king step attacked and no check.
    if (pos.sideToMove == sideToMoveValue<Weak> &&
        !(st.materialFlags & hasPiecesFlag<Weak>)&&piecesOf<Weak>(pos) == (weakPawns | bitOf(weakKing)) &&
        !(pushForward<Weak>(weakPawns) & ~pos.occupied) && !(kingAttacks[weakKing] & ~attacksOf<Strong>(st)) &&
        !checkersOf<Weak>(st))
        return true;

    if (!(st.materialFlags & loneMinorFlag<Strong>)) return false;

    const auto rel = [](int file, int rank) { return relativeSquare<Strong>(makeSquare(file, rank)); };
    if (pos.pieces[pieceOf<Strong>(Knight)]) {
        if (strongPawns == bitOf(rel(0, 6)) && onOrNextTo(weakKing, rel(0, 7))) return true;
        if (strongPawns == bitOf(rel(7, 6)) && onOrNextTo(weakKing, rel(7, 7))) return true;
    }
    // The bishop that cannot cover the rook pawn's promotion corner. The
    // mirror turns square colours over: White's h8 corner is dark, so its
    // light-square bishop is the helpless one; Black's h1 corner is light.
    constexpr PieceCode hFileBishop = pieceOf<Strong>(Strong == White ? LightBishop : DarkBishop);
    constexpr PieceCode aFileBishop = pieceOf<Strong>(Strong == White ? DarkBishop : LightBishop);
    if (pos.pieces[hFileBishop] && !(strongPawns & ~FileH) && onOrNextTo(weakKing, rel(7, 7))) {
        const bool wins = (strongPawns & bitOf(rel(7, 4))) && weakPawns == (bitOf(rel(7, 5)) | bitOf(rel(6, 6)));
        if (!wins) return true;
    }
    if (pos.pieces[aFileBishop] && !(strongPawns & ~FileA) && onOrNextTo(weakKing, rel(0, 7))) {
        const bool wins = (strongPawns & bitOf(rel(0, 4))) && weakPawns == (bitOf(rel(0, 5)) | bitOf(rel(1, 6)));
        if (!wins) return true;
    }
    return !strongPawns;
}

// King, bishop and knight against king: drive the losing king to a corner of
// the bishop's colour.
int bishopKnightMateTerm(const Position& pos, int n) {
    const bool whiteWins = n > 0;
    const Square king = whiteWins ? pos.blackKingSquare : pos.whiteKingSquare;
    const bool light = (whiteWins ? pos.pieces[WhiteLightBishop] : pos.pieces[BlackLightBishop]) != 0;
    const Square c1 = light ? makeSquare(0, 7) : makeSquare(0, 0);  // a8 : a1
    const Square c2 = light ? makeSquare(7, 0) : makeSquare(7, 7);  // h1 : h8
    const int f = fileOf(king), r = rankOf(king);
    const int edge = std::min({f, 7 - f, r, 7 - r});
    const int corner = std::min(kingDistance(king, c1), kingDistance(king, c2));
    return BishopKnightMateEdgeWeight * edge + BishopKnightMateCornerWeight * corner;
}

}  // namespace

void evaluateInSearch(Position& pos, int lo, int hi, Move move) {
    PlyState& st = *pos.current;
    const PlyState* prev = previousPly(pos);
    const bool whiteMoves = whiteToMove(pos);
    const std::uint64_t key = st.key;
    // The gain entry of the move, written after a cache hit or a full
    // evaluation: fetch it while the material and the cache slot are read.
    std::int16_t* const gainSlot = &GainTable[pos.threadIndex][pos.board[moveTo(move)]][move & 0xFFF];
    __builtin_prefetch(gainSlot, 1);

    const MaterialLookup material = lookupMaterial(pos);
    const int m = material.value;
    const int scale = material.evalScale;

    EvalCacheEntry& slot = cacheSlot(key);
    int cached;
    if (cacheMatches(slot, key, cached)) {
        st.evalScore = cached;
        st.positionalScore = (whiteMoves ? cached : -cached) - m;
        st.lazyEvalCount = 0;
        computeCheckInfo(pos);
        updateGain(pos, prev, move, gainSlot);
        return;
    }

    PawnEntry pawns;
    const int phase = materialPhaseOf(st.material);

    if (phase == 0) [[unlikely]] {
        st.attackSetsPending = 0;
        loadPawnEntry(st.pawnKey, pawns);
        evaluatePawnEnding(pos, m, scale, pawns);
        st.lazyEvalCount = 1;
        st.positionalScore = 0;
        cacheStore(slot, key, st.evalScore);
        return;
    }

    // The lazy estimate reads the pawn entry only with a lone minor piece on
    // the board; otherwise the entry is loaded once the estimate has failed.
    const std::uint8_t flags = st.materialFlags;
    const bool loneMinor = (flags & (WhiteLoneMinor | BlackLoneMinor)) != 0;
    if (loneMinor) [[unlikely]] {
        loadPawnEntry(st.pawnKey, pawns);
        if (pawns.check != st.pawnKey) computePawnEntry(pos, pawns);
    }

    // Lazy estimate from the previous ply when it lies clearly outside the window.
    const bool noLazy = (loneMinor && (((flags & WhiteLoneMinor) && pawns.whitePawnFileCount <= 1) ||
                                       ((flags & BlackLoneMinor) && pawns.blackPawnFileCount <= 1))) ||
                        (flags & BishopKnightMate);
    if (!noLazy && prev) {
        const Square from = moveFrom(move), to = moveTo(move);
        const PieceCode piece = pos.board[to];
        PackedScore d = PieceSquareTable[piece][to] - PieceSquareTable[piece][from];
        if (st.captured) d -= PieceSquareTable[st.captured][to];
        const int p = prev->positionalScore + blendScore(d, phase);
        const std::int64_t e = static_cast<std::int64_t>(p) + m;
        const std::int64_t margin = LazyMarginPerPly * prev->lazyEvalCount;
        const bool taken = whiteMoves ? (e < -static_cast<std::int64_t>(hi) - margin || e > margin - lo)
                                      : (e < lo - margin || e > hi + margin);
        if (taken) {
            // The count saturates rather than wrap on an absurdly long lazy line.
            st.lazyEvalCount = static_cast<std::uint8_t>(std::min(prev->lazyEvalCount + 1, 255));
            st.evalScore = static_cast<int>(whiteMoves ? e : -e);
            st.positionalScore = p;
            // The entry is not read here, but the children's evaluations of
            // quiet moves will read it: start fetching it for them.
            if (!loneMinor) prefetchPawnEntry(st.pawnKey);
            computeCheckInfo(pos);
            return;
        }
    }

    // Full evaluation: its piece terms fill the attack information.
    st.attackSetsPending = 0;
    if (!loneMinor) {
        loadPawnEntry(st.pawnKey, pawns);
        if (pawns.check != st.pawnKey) computePawnEntry(pos, pawns);
    }
    PackedScore score = st.psqScore + pawns.pawnScore;
    evaluatePieces(pos, pawns, score);
    // Few structures hold a passed pawn: the call is made only for those.
    if (pawns.whitePassedFiles | pawns.blackPassedFiles) [[unlikely]]
        passedPawnTerms(pos, pawns, score);

    int n = (m + blendScore(score, phase)) * scale / 128;
    if (n > 0)
        n -= std::min(n, DrawFactorCap) * pawns.whiteDrawFactor / 64;
    else
        n += std::min(-n, DrawFactorCap) * pawns.blackDrawFactor / 64;
    if (flags & BishopKnightMate) [[unlikely]] {
        const int term = bishopKnightMateTerm(pos, n);
        n += n > 0 ? -term : term;
    }
    // Fifty-move fade; the factor stops at zero for counts a FEN may give past its end.
    if (st.rule50 > FiftyMoveFadeStart) [[unlikely]]
        n = n * std::max(FiftyMoveFadeEnd - st.rule50, 0) / 64;
    if (n > 0 ? drawRuleApplies<White>(pos, st) : drawRuleApplies<Black>(pos, st)) n = 0;

    st.evalScore = whiteMoves ? n : -n;
    st.positionalScore = n - m;
    st.lazyEvalCount = 0;
    cacheStore(slot, key, st.evalScore);
    updateGain(pos, prev, move, gainSlot);
}

void evaluate(Position& pos, int lo, int hi, Move move) {
    evaluateInSearch(pos, lo, hi, move);
    if (pos.current->attackSetsPending) computeAttackSets(pos);
}

}  // namespace eval
