/*
 * Fills the Zobrist tables from a fixed seed, then XORs their entries into position and pawn keys.
 * The tables hold zeros until initKeys runs, so it must come before any key is computed. Both key
 * functions take castling from castlingRightsKey, which also depends on the rook files.
 */
#include "board/keys.h"

#include "board/position.h"

namespace board {

std::uint64_t pieceKey[16][64];
std::uint64_t sideKey;
std::uint64_t castleKey[16];
std::uint64_t epKey[8];
std::uint64_t castleRookKey[4][8];

std::uint64_t nextRandom(RandomState& r) {
    std::uint64_t result = 0;
    for (int i = 0; i < 4; ++i) {
        // Bits 32 to 47 of each state are kept, since the low bits of such a generator have short
        // periods.
        r.state = r.state * 0x79A51220A173D66DULL + 1234567891ULL;
        result = (result << 16) | ((r.state >> 32) & 0xFFFF);
    }
    return result;
}

void initKeys() {
    RandomState r;
    // All draws share one state, so reordering them changes the later keys.
    sideKey = nextRandom(r);
    castleKey[0] = 0;
    for (int right = 1; right <= 8; right <<= 1) castleKey[right] = nextRandom(r);
    for (int set = 1; set < 16; ++set) {
        // Single rights are already drawn; set 5 becomes castleKey[1] ^ castleKey[4].
        if ((set & (set - 1)) == 0) continue;
        std::uint64_t k = 0;
        for (int right = 1; right <= 8; right <<= 1)
            if (set & right) k ^= castleKey[right];
        castleKey[set] = k;
    }
    for (int code = 0; code < 16; ++code)
        for (int s = 0; s < 64; ++s) pieceKey[code][s] = nextRandom(r);
    for (int f = 0; f < 8; ++f) epKey[f] = nextRandom(r);
    // Drawn after every other key, so that those stay what they were.
    for (int right = 0; right < 4; ++right) {
        const int standardFile = right % 2 == 0 ? 7 : 0;
        for (int f = 0; f < 8; ++f) castleRookKey[right][f] = f == standardFile ? castleKey[1 << right] : nextRandom(r);
    }
}

namespace {
std::uint64_t castlingRightsKey(const Position& p) {
    std::uint64_t k = 0;
    for (int right = 0; right < 4; ++right)
        if (p.current->castling & (1 << right)) k ^= castleRookKey[right][p.castlingLayout.rookSquare[right] & 7];
    return k;
}
}  // namespace

std::uint64_t computeKey(const Position& p) {
    std::uint64_t k = 0;
    for (int s = 0; s < 64; ++s)
        if (p.board[s]) k ^= pieceKey[p.board[s]][s];
    k ^= castlingRightsKey(p);
    // Square 0 means no en passant; otherwise the file alone counts, so squares 20 and 44 both use
    // epKey[4].
    if (p.current->epSquare) k ^= epKey[p.current->epSquare & 7];
    if (whiteToMove(p)) k ^= sideKey;
    return k;
}

std::uint64_t computePawnKey(const Position& p) {
    std::uint64_t k = PawnKeySeed;
    for (int s = 0; s < 64; ++s) {
        const int c = p.board[s];
        if (kindOf(c) == Pawn || kindOf(c) == King) k ^= pieceKey[c][s];
    }
    return k ^ castlingRightsKey(p);
}

}  // namespace board
