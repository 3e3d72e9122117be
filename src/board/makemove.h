// Making and taking back moves. Everything a move changes is updated
// incrementally: board array, piece sets, occupancy and its three rotated
// views, king squares, both hash keys, material word, piece-square score,
// castling rights, en-passant square, fifty-move count, key history and node
// counts. Moves are pseudo-legal; legality is read from the attack
// information of the new ply by the caller.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/bitboard.h"
#include "board/keys.h"
#include "board/position.h"
#include "eval/material.h"

namespace board {

// Moves made by the main thread's White routine; the periodic check runs
// whenever the count's bits under pollMask are all zero (every 4096 moves;
// more often while a search has a node limit, so that it stops close to it).
extern std::uint64_t globalNodeCount;
constexpr std::uint64_t DefaultPollMask = 4095;
extern std::uint64_t pollMask;
// The periodic check of the time control (nullptr: nothing to do). It may
// leave the search by throwing.
extern void (*periodicCheckHook)(int depth);

// Plays a move of Us (the side to move) and pushes a PlyState.
template <Color Us>
void makeMove(Position& p, Move move);
// Takes back the last move, which Us made, and pops its PlyState.
template <Color Us>
void unmakeMove(Position& p, Move move);
// makeMove of the side to move without net change to `nodes` and without
// ever triggering the periodic check (game replay, principal-variation replay).
void makeMoveUncounted(Position& p, Move move);

// Unmake of the colour that moved last (the side not to move).
inline void unmakeLastMove(Position& p, Move move);

// The key the position will have after an ordinary move or capture m of Us,
// worked out without making it, so that the tables' entries of the child can
// be fetched early. A hint only: castling, en passant, promotions and lost
// castling rights may give another key.
template <Color Us>
inline std::uint64_t keyAfter(const Position& p, Move m) {
    const Square o = moveFrom(m), t = moveTo(m);
    const PieceCode piece = p.board[o];
    const PieceCode captured = p.board[t];
    const PlyState& st = *p.current;
    std::uint64_t key = st.key ^ pieceKey[piece][o] ^ pieceKey[piece][t] ^ sideKey;
    if (captured) key ^= pieceKey[captured][t];
    if (st.epSquare) key ^= epKey[fileOf(st.epSquare)];
    return key;
}

// The pawn key after such a move, a hint in the same way; the kings' squares
// belong to the pawn key. Its terms are added under masks rather than
// branches: which of them apply changes from move to move of a list.
template <Color Us>
inline std::uint64_t pawnKeyAfter(const Position& p, Move m) {
    const Square o = moveFrom(m), t = moveTo(m);
    const PieceCode piece = p.board[o];
    const PieceCode captured = p.board[t];
    const std::uint64_t movedMask =
        0 - static_cast<std::uint64_t>((piece == pieceOf<Us>(Pawn)) | (piece == pieceOf<Us>(King)));
    const std::uint64_t capturedMask = 0 - static_cast<std::uint64_t>(captured == pieceOf<Them<Us>>(Pawn));
    return p.current->pawnKey ^ ((pieceKey[piece][o] ^ pieceKey[piece][t]) & movedMask) ^
           (pieceKey[captured][t] & capturedMask);
}

// ---------------------------------------------------------------------------

namespace detail {

inline void clearOccupancy(Position& p, Square s) {
    p.occupied &= squareClear[s];
    p.occupiedFileMajor &= fileMajorClear[s];
    p.occupiedA8H1 &= a8h1Clear[s];
    p.occupiedA1H8 &= a1h8Clear[s];
}
inline void setOccupancy(Position& p, Square s) {
    p.occupied |= squareBit[s];
    p.occupiedFileMajor |= fileMajorSet[s];
    p.occupiedA8H1 |= a8h1Set[s];
    p.occupiedA1H8 |= a1h8Set[s];
}

// Takes a piece of Us off a square, or puts one on it, on board and
// bitboards only. A castling lifts its king and rook before it puts them
// down, since either may land where the other stood, or where it stood
// itself.
template <Color Us>
inline void liftPiece(Position& p, PieceCode piece, Square s) {
    p.board[s] = Empty;
    p.pieces[occupancyIndex<Us>] &= squareClear[s];
    p.pieces[piece] &= squareClear[s];
    clearOccupancy(p, s);
}
template <Color Us>
inline void dropPiece(Position& p, PieceCode piece, Square s) {
    p.board[s] = piece;
    p.pieces[occupancyIndex<Us>] |= squareBit[s];
    p.pieces[piece] |= squareBit[s];
    setOccupancy(p, s);
}

// Castling of Us, once makeMove has counted it, pushed its record and taken
// away the rights and the en-passant square: the king to the g- or c-file,
// its rook to the f- or d-file. Out of line, so that the moves of every other
// kind keep a short path.
template <Color Us>
[[gnu::noinline, gnu::cold]] void makeCastling(Position& p, PlyState* st, Move move) {
    constexpr PieceCode king = pieceOf<Us>(King);
    constexpr PieceCode rook = pieceOf<Us>(Rook);
    const Square o = moveFrom(move);
    const Square t = moveTo(move);
    Square rookFrom, rookTo;
    castlingRookSquares<Us>(p, t, rookFrom, rookTo);
    liftPiece<Us>(p, rook, rookFrom);
    liftPiece<Us>(p, king, o);
    dropPiece<Us>(p, king, t);
    dropPiece<Us>(p, rook, rookTo);
    kingSquareOf<Us>(p) = static_cast<std::uint8_t>(t);

    const std::uint64_t kingKeys = pieceKey[king][o] ^ pieceKey[king][t];
    st->key ^= kingKeys ^ pieceKey[rook][rookFrom] ^ pieceKey[rook][rookTo] ^ sideKey;
    st->pawnKey ^= kingKeys;
    st->psqScore += eval::PieceSquareTable[king][t] - eval::PieceSquareTable[king][o];
    st->psqScore += eval::PieceSquareTable[rook][rookTo] - eval::PieceSquareTable[rook][rookFrom];
    st->captured = Empty;
    st->rule50 = 0;
    p.sideToMove ^= 1;
    p.height += 1;
    p.keyCount += 1;
    p.keyHistory[p.keyCount] = st->key;
}

// En passant and promotions of Us, once makeMove has moved the pawn (and
// taken a piece it lands on) and written the record's fields: what else
// changes, up to the key history. Out of line, as castling is.
template <Color Us>
[[gnu::noinline, gnu::cold]] void makeEnPassantOrPromotion(Position& p, PlyState* st, Move move) {
    constexpr int enemy = occupancyIndex<Them<Us>>;
    constexpr PieceCode pawn = pieceOf<Us>(Pawn);
    constexpr PieceCode enemyPawn = pieceOf<Them<Us>>(Pawn);
    const Square t = moveTo(move);
    if (moveKind(move) == MoveEnPassant) {
        const Square q = t - pawnForward<Us>;
        p.pieces[enemy] &= squareClear[q];
        p.pieces[enemyPawn] &= squareClear[q];
        clearOccupancy(p, q);
        st->material -= eval::materialIncrement[enemyPawn];
        st->psqScore -= eval::PieceSquareTable[enemyPawn][q];
        st->key ^= pieceKey[enemyPawn][q];
        st->pawnKey ^= pieceKey[enemyPawn][q];
        p.board[q] = Empty;
    } else {
        int newKind = promotionKind(move);
        if (newKind == LightBishop) newKind = bishopKindOn(t);
        const PieceCode made = pieceOf<Us>(newKind);
        p.board[t] = made;
        if (p.pieces[made]) st->material |= eval::MaterialOutOfRange;
        p.pieces[pawn] &= squareClear[t];
        p.pieces[made] |= squareBit[t];
        st->material += eval::materialIncrement[made] - eval::materialIncrement[pawn];
        st->psqScore += eval::PieceSquareTable[made][t] - eval::PieceSquareTable[pawn][t];
        st->key ^= pieceKey[made][t] ^ pieceKey[pawn][t];
        st->pawnKey ^= pieceKey[pawn][t];
    }
    p.keyCount += 1;
    p.keyHistory[p.keyCount] = st->key;
}

// Takes back Us's castling.
template <Color Us>
[[gnu::noinline, gnu::cold]] void unmakeCastling(Position& p, Move move) {
    constexpr PieceCode king = pieceOf<Us>(King);
    constexpr PieceCode rook = pieceOf<Us>(Rook);
    const Square o = moveFrom(move);
    const Square t = moveTo(move);
    Square rookFrom, rookTo;
    castlingRookSquares<Us>(p, t, rookFrom, rookTo);
    liftPiece<Us>(p, king, t);
    liftPiece<Us>(p, rook, rookTo);
    dropPiece<Us>(p, king, o);
    dropPiece<Us>(p, rook, rookFrom);
    kingSquareOf<Us>(p) = static_cast<std::uint8_t>(o);
    p.sideToMove ^= 1;
    p.height -= 1;
    p.current -= 1;
    p.keyCount -= 1;
}

}  // namespace detail

template <Color Us>
[[gnu::noinline]] inline void makeMove(Position& p, Move move) {
    constexpr Color Enemy = Them<Us>;
    constexpr int own = occupancyIndex<Us>;
    constexpr int enemy = occupancyIndex<Enemy>;
    constexpr PieceCode pawn = pieceOf<Us>(Pawn);
    constexpr PieceCode king = pieceOf<Us>(King);
    constexpr PieceCode enemyPawn = pieceOf<Enemy>(Pawn);

    // The node counts; the White routine of the main thread drives the
    // periodic check. The move is decoded after it, so that nothing of it
    // lives across the call.
    addNodes(p, 1);
    if constexpr (Us == White) {
        if (p.threadIndex == 0) {
            globalNodeCount += 1;
            if ((globalNodeCount & pollMask) == 0 && periodicCheckHook) periodicCheckHook(0);
        }
    }

    const Square o = moveFrom(move);
    const Square t = moveTo(move);
    const int kind = moveKind(move);
    const PieceCode piece = p.board[o];
    const PieceCode captured = p.board[t];

    // The new record's carried fields are written from the previous record,
    // not copied and then updated in place: the key and the piece-square
    // score stay in locals until the end, the rarer updates go to the record.
    const PlyState* const previous = p.current;
    PlyState* const st = p.current + 1;
    p.current = st;

    const std::uint8_t castling = previous->castling;
    const std::uint8_t rights = castling & p.castlingLayout.mask[o] & p.castlingLayout.mask[t];
    const std::uint64_t lost = p.castlingLayout.key[castling ^ rights];
    std::uint64_t key = previous->key ^ lost;
    if (previous->epSquare) key ^= epKey[fileOf(previous->epSquare)];
    st->pawnKey = previous->pawnKey ^ lost;
    st->material = previous->material;
    PackedScore psqScore = previous->psqScore;
    st->castling = rights;
    // The count saturates instead of wrapping after 255 reversible plies.
    st->rule50 = static_cast<std::uint8_t>(previous->rule50 + (previous->rule50 < 255));
    st->epSquare = 0;
    st->move = move;

    // King and rook may land on each other's squares, or stay where they
    // are: castling takes its own path.
    if (kind == MoveCastling) {
        st->key = key;
        st->psqScore = psqScore;
        detail::makeCastling<Us>(p, st, move);
        return;
    }

    const Bitboard fromBit = squareBit[o];
    const Bitboard toBit = squareBit[t];
    const Bitboard moveBits = fromBit | toBit;
    p.board[o] = Empty;
    p.board[t] = piece;
    p.pieces[own] ^= moveBits;
    p.pieces[piece] ^= moveBits;

    psqScore += eval::PieceSquareTable[piece][t] - eval::PieceSquareTable[piece][o];
    const std::uint64_t moveKey = pieceKey[piece][o] ^ pieceKey[piece][t];
    key ^= moveKey ^ sideKey;
    p.sideToMove ^= 1;
    p.height += 1;
    if (piece == pawn || piece == king) st->pawnKey ^= moveKey;
    if (piece == king) kingSquareOf<Us>(p) = static_cast<std::uint8_t>(t);

    // The destination's occupancy bits change unless a piece is taken there.
    const Bitboard landing = 0 - static_cast<Bitboard>(captured == Empty);
    p.occupied ^= fromBit | (toBit & landing);
    p.occupiedFileMajor ^= fileMajorSet[o] | (fileMajorSet[t] & landing);
    p.occupiedA8H1 ^= a8h1Set[o] | (a8h1Set[t] & landing);
    p.occupiedA1H8 ^= a1h8Set[o] | (a1h8Set[t] & landing);
    if (captured) {
        p.pieces[enemy] ^= toBit;
        p.pieces[captured] ^= toBit;
        st->material -= eval::materialIncrement[captured];
        psqScore -= eval::PieceSquareTable[captured][t];
        if (captured == enemyPawn) st->pawnKey ^= pieceKey[captured][t];
        key ^= pieceKey[captured][t];
        st->rule50 = 0;
    }
    st->captured = captured;

    if (piece == pawn) {
        st->rule50 = 0;
        if (move & CapturingOrPromotingKinds) {
            st->key = key;
            st->psqScore = psqScore;
            detail::makeEnPassantOrPromotion<Us>(p, st, move);
            return;
        }
        if ((t ^ o) == 16) {
            const Bitboard beside = ((toBit & ~FileA) >> 1) | ((toBit & ~FileH) << 1);
            if (beside & p.pieces[enemyPawn]) {
                st->epSquare = static_cast<std::uint8_t>((o + t) / 2);
                key ^= epKey[fileOf(t)];
            }
        }
    }

    st->key = key;
    st->psqScore = psqScore;
    p.keyCount += 1;
    p.keyHistory[p.keyCount] = key;
}

template <Color Us>
inline void unmakeMove(Position& p, Move move) {
    constexpr int own = occupancyIndex<Us>;
    constexpr int enemy = occupancyIndex<Them<Us>>;
    constexpr PieceCode pawn = pieceOf<Us>(Pawn);

    const int kind = moveKind(move);
    if (kind == MoveCastling) {
        detail::unmakeCastling<Us>(p, move);
        return;
    }

    const Square o = moveFrom(move);
    const Square t = moveTo(move);
    PieceCode piece = p.board[t];
    const PieceCode captured = p.current->captured;
    const Bitboard fromBit = squareBit[o];
    const Bitboard toBit = squareBit[t];
    p.sideToMove ^= 1;
    p.height -= 1;
    p.current -= 1;
    p.keyCount -= 1;

    if (isPromotion(move)) {
        p.pieces[piece] ^= toBit;
        p.pieces[pawn] ^= toBit;
        piece = pawn;
    }
    p.board[o] = piece;
    p.board[t] = captured;
    if (piece == pieceOf<Us>(King)) kingSquareOf<Us>(p) = static_cast<std::uint8_t>(o);

    const Bitboard moveBits = fromBit | toBit;
    p.pieces[own] ^= moveBits;
    p.pieces[piece] ^= moveBits;

    if (captured) {
        p.pieces[enemy] ^= toBit;
        p.pieces[captured] ^= toBit;
        p.occupied ^= fromBit;
        p.occupiedFileMajor ^= fileMajorSet[o];
        p.occupiedA8H1 ^= a8h1Set[o];
        p.occupiedA1H8 ^= a1h8Set[o];
    } else {
        p.occupied ^= moveBits;
        p.occupiedFileMajor ^= fileMajorSet[o] | fileMajorSet[t];
        p.occupiedA8H1 ^= a8h1Set[o] | a8h1Set[t];
        p.occupiedA1H8 ^= a1h8Set[o] | a1h8Set[t];
        if (kind == MoveEnPassant) {
            constexpr PieceCode enemyPawn = pieceOf<Them<Us>>(Pawn);
            const Square q = t - pawnForward<Us>;
            p.board[q] = enemyPawn;
            p.pieces[enemy] |= squareBit[q];
            p.pieces[enemyPawn] |= squareBit[q];
            detail::setOccupancy(p, q);
        }
    }
}

inline void unmakeLastMove(Position& p, Move move) {
    if (whiteToMove(p))
        unmakeMove<Black>(p, move);
    else
        unmakeMove<White>(p, move);
}

}  // namespace board
