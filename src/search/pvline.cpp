/*
 * Walks the caller's own position: each accepted move is played and evaluated so that the new key
 * can be looked up for the next one, and at the end the position is unwound to the record it
 * started from. Table moves are only candidates, validated before they are played and tested for
 * king safety afterwards.
 */
#include "search/pvline.h"

#include "board/makemove.h"
#include "eval/evaluate.h"
#include "movegen/picker.h"
#include "search/transtable.h"

namespace search {

using namespace board;

namespace {

// Plays m (not counted) and computes the new position's attack information.
void playAndEvaluate(Position& p, Move m) {
    makeMoveUncounted(p, m);
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, m);
}

// The side that has just moved left its own king attacked.
bool moverInCheck(const Position& p) { return whiteToMove(p) ? kingAttacked<Black>(p) : kingAttacked<White>(p); }

// Takes back the moves made since `root`.
void unwindTo(Position& p, const PlyState* root) {
    while (p.current != root) unmakeLastMove(p, p.current->move);
}

Move pvTableMove(std::uint64_t key) {
    const PvEntry* bucket = pvBucket(key);
    for (int i = 0; i < 4; ++i) {
        const PvEntry e = loadPvEntry(bucket + i);
        if (e.key == key) return e.move;
    }
    return 0;
}

// Only the upper 32 bits of the key are compared, so a match may belong to another position; the
// move must be validated before it is played.
Move transTableMove(std::uint64_t key) {
    const TransEntry* bucket = transBucket(key);
    const std::uint32_t check = static_cast<std::uint32_t>(key >> 32);
    for (int i = 0; i < 4; ++i) {
        const TransEntry e = loadTransEntry(bucket + i);
        if (e.check == check) return e.move;
    }
    return 0;
}

}  // namespace

int principalVariation(Position& p, Move first, Move* line) {
    if (!first) return 0;
    constexpr int MaxKeys = MaxPvLength + 5;
    std::uint64_t keys[MaxKeys];
    int keyCount = 0;
    const PlyState* root = p.current;
    keys[keyCount++] = root->key;
    int length = 0;
    line[length++] = first;
    playAndEvaluate(p, first);
    for (;;) {
        const std::uint64_t key = p.current->key;
        bool repeated = false;
        // The root's key is in the list too. The move that led back to a known position is already
        // in the line and stays there.
        for (int i = 0; i < keyCount; ++i) repeated |= keys[i] == key;
        if (repeated) break;
        keys[keyCount++] = key;
        Move m = pvTableMove(key);
        if (!m) m = transTableMove(key);
        // Stopping at 251 keys keeps both keys and line within their arrays.
        if (!m || !movegen::moveIsValidForSideToMove(p, m) || keyCount > MaxPvLength - 1) break;
        playAndEvaluate(p, m);
        if (moverInCheck(p)) {
            unmakeLastMove(p, m);
            break;
        }
        line[length++] = m;
    }
    unwindTo(p, root);
    return length;
}

Move ponderMove(Position& p, Move best) {
    if (!best) return 0;
    const PlyState* root = p.current;
    playAndEvaluate(p, best);
    Move ponder = pvTableMove(p.current->key);
    if (ponder && !movegen::moveIsValidForSideToMove(p, ponder)) ponder = 0;
    if (ponder) {
        playAndEvaluate(p, ponder);
        // The reply is still on the board here; unwindTo takes back one move or two alike.
        if (moverInCheck(p)) ponder = 0;
    }
    unwindTo(p, root);
    return ponder;
}

}  // namespace search
