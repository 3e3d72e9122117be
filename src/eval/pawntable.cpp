/*
 * Holds the shared pawn hash and writes entries to it word by word without locks, scrambling each
 * check on a local copy so the caller's entry stays usable.
 */
#include "eval/pawntable.h"

#include <cstring>

#include "base/bigtable.h"

namespace eval {

namespace {
base::TableStorage<PawnEntry, 1> pawnStorage;
std::size_t pawnBytes() { return pawnEntryCount * sizeof(PawnEntry); }
}  // namespace

PawnEntry* PawnTable = pawnStorage.spare;
// With one entry the index mask is 0, so every key maps to the first slot until a resize.
std::uint64_t pawnEntryCount = 1;

int resizePawnTable(std::int64_t megabytes) {
    return pawnStorage.resize(megabytes, MaxPawnTableMegabytes, PawnTable, pawnEntryCount);
}

namespace {
using AliasWord = std::uint64_t __attribute__((may_alias));

void entryWords(const PawnEntry& e, std::uint64_t (&w)[PawnEntryWords]) { std::memcpy(w, &e, sizeof e); }
}  // namespace

std::uint64_t scrambledCheck(const PawnEntry& e) {
    std::uint64_t w[PawnEntryWords];
    entryWords(e, w);
    return w[0] ^ w[1] ^ w[2] ^ w[3];
}

void storePawnEntry(const PawnEntry& entry) {
    // The slot comes from the plain key, before scrambling; with 1024 entries the mask keeps its
    // low ten bits.
    auto* slot = reinterpret_cast<AliasWord*>(PawnTable + (entry.check & (pawnEntryCount - 1)));
    std::uint64_t w[PawnEntryWords];
    entryWords(entry, w);
    w[0] ^= w[1] ^ w[2] ^ w[3];
    for (int i = 0; i < PawnEntryWords; ++i) __atomic_store_n(slot + i, w[i], __ATOMIC_RELAXED);
}

void clearPawnTable() { std::memset(PawnTable, 0, pawnBytes()); }

}  // namespace eval
