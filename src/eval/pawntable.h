// The pawn hash: one 32-byte entry per pawn structure, king squares and
// castling rights, shared by all threads without locks.
#pragma once

#include <cstdint>
#include <cstring>

#include "board/position.h"

namespace eval {

struct alignas(8) PawnEntry {
    std::uint64_t check;  // pawnKey, scrambled with words 2-7
    std::uint8_t whitePawnFileCount;
    std::uint8_t blackPawnFileCount;
    std::uint8_t openFileCount;
    std::uint8_t unused;
    board::PackedScore whiteShelter;
    board::PackedScore blackShelter;
    std::uint8_t whiteLightPawns;
    std::uint8_t whiteDarkPawns;
    std::uint8_t blackLightPawns;
    std::uint8_t blackDarkPawns;
    std::uint8_t whitePassedFiles;
    std::uint8_t blackPassedFiles;
    std::uint8_t whiteDrawFactor;
    std::uint8_t blackDrawFactor;
    board::PackedScore pawnScore;
};
static_assert(sizeof(PawnEntry) == 32, "a pawn entry is 32 bytes");

// Word pairs of an entry: 0 holds the check, 1-3 the payload.
constexpr int PawnEntryWords = 4;

// The table keeps the check scrambled: the stored check is pawnKey XOR the
// three payload words (the low 32-bit halves against word 0, the high halves
// against word 1), so a slot mixing two writers' bytes fails the key test.
std::uint64_t scrambledCheck(const PawnEntry& e);

// Writes an unscrambled entry (check = pawnKey) into its slot, scrambled.
void storePawnEntry(const PawnEntry& entry);

extern PawnEntry* PawnTable;
extern std::uint64_t pawnEntryCount;  // a power of two

// Copies the slot of pawnKey and undoes the scrambling on the copy; the caller
// compares entry.check with pawnKey before using it. Inline: the evaluation
// reads the copy's fields straight from registers.
inline void loadPawnEntry(std::uint64_t pawnKey, PawnEntry& entry) {
    using AliasWord = std::uint64_t __attribute__((may_alias));
    const auto* slot = reinterpret_cast<const AliasWord*>(PawnTable + (pawnKey & (pawnEntryCount - 1)));
    // Copy first, check afterwards: another thread may be writing the slot.
    // The four words are read one by one, with no loop to run.
    static_assert(PawnEntryWords == 4, "an entry is read as four words");
    const std::uint64_t w1 = __atomic_load_n(slot + 1, __ATOMIC_RELAXED);
    const std::uint64_t w2 = __atomic_load_n(slot + 2, __ATOMIC_RELAXED);
    const std::uint64_t w3 = __atomic_load_n(slot + 3, __ATOMIC_RELAXED);
    const std::uint64_t w[PawnEntryWords] = {__atomic_load_n(slot, __ATOMIC_RELAXED) ^ w1 ^ w2 ^ w3, w1, w2, w3};
    std::memcpy(&entry, w, sizeof entry);
}

// Starts fetching the entry of a pawn key: a hint to the processor, with no
// effect on what is read.
[[gnu::always_inline]] inline void prefetchPawnEntry(std::uint64_t pawnKey) {
    __builtin_prefetch(PawnTable + (pawnKey & (pawnEntryCount - 1)));
}

// The largest pawn table that may be asked for, in megabytes.
constexpr int MaxPawnTableMegabytes = 1024;

// Allocates and clears the pawn table for a request in megabytes (capped at
// MaxPawnTableMegabytes, rounded down to a power of two); returns the
// megabytes allocated.
int resizePawnTable(std::int64_t megabytes);
void clearPawnTable();

}  // namespace eval
