// Pawn structure entries: known values, colour-mirror symmetry, the king
// shelter, and the scrambled pawn-hash slot.
#include "eval/pawns.h"
#include "base/bigtable.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/bitboard.h"
#include "board/fen.h"
#include "board/keys.h"
#include "eval/pawntable.h"
#include "search/transtable.h"
#include "support/test_position.h"

namespace {

using namespace board;
using eval::PawnEntry;

static_assert(offsetof(PawnEntry, whitePawnFileCount) == 8);
static_assert(offsetof(PawnEntry, openFileCount) == 10);
static_assert(offsetof(PawnEntry, whiteShelter) == 12);
static_assert(offsetof(PawnEntry, blackShelter) == 16);
static_assert(offsetof(PawnEntry, whiteLightPawns) == 20);
static_assert(offsetof(PawnEntry, blackDarkPawns) == 23);
static_assert(offsetof(PawnEntry, whitePassedFiles) == 24);
static_assert(offsetof(PawnEntry, blackDrawFactor) == 27);
static_assert(offsetof(PawnEntry, pawnScore) == 28);

// Just the fields the pawn evaluation reads: the board, the pawn and king
// sets, the king squares, the castling rights and the pawn key.
struct PawnBoard {
    Position pos{};
    PlyState state{};

    PawnBoard() { pos.current = &state; }

    void put(Square s, PieceCode c) {
        pos.board[s] = c;
        pos.pieces[c] |= squareBit[s];
        pos.pieces[colorOf(c) ? 8 : 0] |= squareBit[s];
        pos.occupied |= squareBit[s];
        if (c == WhiteKing) pos.whiteKingSquare = static_cast<std::uint8_t>(s);
        if (c == BlackKing) pos.blackKingSquare = static_cast<std::uint8_t>(s);
    }
    void finish(std::uint8_t castling) {
        state.castling = castling;
        state.pawnKey = computePawnKey(pos);
    }
};

Square squareOf(const std::string& name) { return makeSquare(name[0] - 'a', name[1] - '1'); }

PieceCode codeOf(char c) {
    switch (c) {
        case 'P':
            return WhitePawn;
        case 'K':
            return WhiteKing;
        case 'p':
            return BlackPawn;
        case 'k':
            return BlackKing;
        default:
            return Empty;  // other pieces do not matter here
    }
}

// Pawns and kings of a FEN placement field, with the castling field.
void fromPlacement(PawnBoard& b, const std::string& placement, const std::string& castling = "-") {
    std::uint8_t squares[64];
    board::readFenBoard(placement.c_str(), squares);
    for (Square s = 0; s < 64; ++s)
        if (kindOf(squares[s]) == Pawn || kindOf(squares[s]) == King) b.put(s, squares[s]);
    std::uint8_t rights = 0;
    for (char c : castling) {
        if (c == 'K') rights |= WhiteKingSide;
        if (c == 'Q') rights |= WhiteQueenSide;
        if (c == 'k') rights |= BlackKingSide;
        if (c == 'q') rights |= BlackQueenSide;
    }
    b.finish(rights);
}

// Pieces listed as "Kg1 Pa2 pa7 kg8".
void fromList(PawnBoard& b, const std::string& list, std::uint8_t castling = 0) {
    for (std::size_t i = 0; i + 3 <= list.size(); i += 4) b.put(squareOf(list.substr(i + 1, 2)), codeOf(list[i]));
    b.finish(castling);
}

// The colour-mirrored twin: square s to s ^ 56, colours and rights swapped.
void mirrorOf(const PawnBoard& from, PawnBoard& to) {
    for (int s = 0; s < 64; ++s)
        if (PieceCode c = from.pos.board[s]) to.put(s ^ 56, static_cast<PieceCode>(c ^ 8));
    const std::uint8_t c = from.state.castling;
    to.finish(static_cast<std::uint8_t>(((c & 3) << 2) | ((c >> 2) & 3)));
}

PawnEntry entryOf(const PawnBoard& b) {
    PawnEntry e;
    eval::computePawnEntry(b.pos, e);
    return e;
}

class PawnStructure : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        initTables();
        eval::buildPawnTables();
        eval::resizePawnTable(1);
    }
};

struct KnownScore {
    const char* pieces;
    int opening, endgame;
};

TEST_F(PawnStructure, KnownPawnScores) {
    const KnownScore cases[] = {
        {"Kg1 Pa2 Pb2 pa7 kg8", 5, 8},
        {"Ke1 Pe5 ke8", 7, -44},
        {"Kg1 Pa2 Pc2 ph7 kg8", -16, -37},
        // Two passed pawns on neighbouring files: connected within two ranks,
        // but not three ranks apart.
        {"Ka1 Pd4 Pe6 kh8", 65, 106},
        {"Ka1 Pd4 Pe5 kh8", 42, 93},
        {"Ka1 Pd4 Pe7 kh8", 80, 96},
        // A backward pawn meets its nearest neighbour ahead one, two or three
        // steps on, on a square a Black pawn watches (d2 pays S(10, 15)).
        {"Kg1 Pd2 Pe3 pc4 kg8", -5, -4},
        {"Kg1 Pd2 Pe4 pc5 kg8", 10, 4},
        {"Kg1 Pd2 Pe5 pc6 kg8", 27, 17},
        // A gap: b2 and d2 on one rank, nothing on the c-file; a c-pawn
        // further up closes it.
        {"Kg1 Pb2 Pd2 kg8", -31, -48},
        {"Kg1 Pb2 Pd3 kg8", -30, -46},
        {"Kg1 Pb2 Pc3 Pd2 kg8", 0, -3},
        // The kings' least distances to a pawn: beside, ahead of and behind it.
        {"Kh1 Pa2 ka3", -15, -67},
        {"Ka1 pd5 kh8", 5, 7},
        {"Ka6 pa7 kh1", 15, 67},
    };
    for (const KnownScore& c : cases) {
        PawnBoard b;
        fromList(b, c.pieces);
        const PawnEntry e = entryOf(b);
        EXPECT_EQ(openingOf(e.pawnScore), c.opening) << c.pieces;
        EXPECT_EQ(endgameOf(e.pawnScore), c.endgame) << c.pieces;
    }
}

TEST_F(PawnStructure, StartPosition) {
    PawnBoard b;
    fromPlacement(b, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "KQkq");
    const PawnEntry e = entryOf(b);
    EXPECT_EQ(e.check, b.state.pawnKey);
    EXPECT_EQ(e.pawnScore, packScore(0, 0));
    EXPECT_EQ(e.whiteShelter, packScore(10, 0));
    EXPECT_EQ(e.blackShelter, packScore(10, 0));
    EXPECT_EQ(e.whiteLightPawns, 6);
    EXPECT_EQ(e.whiteDarkPawns, 6);
    EXPECT_EQ(e.blackLightPawns, 6);
    EXPECT_EQ(e.blackDarkPawns, 6);
    EXPECT_EQ(e.whiteDrawFactor, 0);
    EXPECT_EQ(e.blackDrawFactor, 0);
    EXPECT_EQ(e.whitePawnFileCount, 8);
    EXPECT_EQ(e.blackPawnFileCount, 8);
    EXPECT_EQ(e.openFileCount, 0);
    EXPECT_EQ(e.whitePassedFiles, 0);
    EXPECT_EQ(e.blackPassedFiles, 0);
    EXPECT_EQ(e.unused, 0);  // the spare byte is always left at zero
}

TEST_F(PawnStructure, FileCountsAndDrawFactors) {
    PawnBoard b;
    fromList(b, "Kg1 Pa2 Pc2 ph7 kg8");
    const PawnEntry e = entryOf(b);
    EXPECT_EQ(e.whiteDrawFactor, 16);
    EXPECT_EQ(e.blackDrawFactor, 25);
    EXPECT_EQ(e.whitePawnFileCount, 2);
    EXPECT_EQ(e.blackPawnFileCount, 1);
    EXPECT_EQ(e.openFileCount, 5);
    EXPECT_EQ(e.whitePassedFiles, 0x05);
    EXPECT_EQ(e.blackPassedFiles, 0x80);

    PawnBoard bare;  // a side without pawns gets 36
    fromList(bare, "Kg1 Pe4 kg8");
    EXPECT_EQ(entryOf(bare).blackDrawFactor, 36);
}

TEST_F(PawnStructure, ColourCountsWeighBlockedPawnsTwice) {
    PawnBoard b;
    // d4 (dark, weight 5) is blocked by d5; e6 (light, 3) is free.
    fromList(b, "Ka1 Pd4 Pe6 pd5 kh8");
    const PawnEntry e = entryOf(b);
    EXPECT_EQ(e.whiteDarkPawns, 10);
    EXPECT_EQ(e.whiteLightPawns, 3);
    EXPECT_EQ(e.blackLightPawns, 10);  // d5 is light and blocked by d4
    EXPECT_EQ(e.blackDarkPawns, 0);
}

TEST_F(PawnStructure, CandidatePassedPawn) {
    struct Case {
        const char* pieces;
        bool eFileCandidate;
    };
    const Case cases[] = {
        {"Ka1 Pe4 Pd3 Pf3 pd5 pf5 kh8", true},  // two holders, two supporters
        {"Ka1 Pe4 Pd3 pd5 pf5 kh8", false},     // two holders, one supporter
        {"Ka1 Pe4 Pd3 pd5 kh8", true},          // one holder, one supporter
        {"Ka1 Pe4 Pd3 pd5 pe7 kh8", false},     // blocked on the file ahead: not even tested
        {"Ka1 Pe4 Pd3 pd5 pf6 kh8", false},     // a holder beyond the diagonal squares
    };
    for (const Case& c : cases) {
        PawnBoard b;
        fromList(b, c.pieces);
        EXPECT_EQ((entryOf(b).whitePassedFiles >> 4) & 1, c.eFileCandidate ? 1 : 0) << c.pieces;
    }
}

struct KnownShelter {
    const char* pieces;
    std::uint8_t castling;
    int white;
};

TEST_F(PawnStructure, KingShelter) {
    const KnownShelter cases[] = {
        {"Kg1 Pf2 Pg2 Ph2 pf7 pg7 ph7 kg8", 0, 10},  // unmoved shelter: 0 is replaced by 10
        {"Kg1 Pf2 Pg2 Ph2 kg8", 0, 35},              // no enemy pawns to hold back
        {"Kg1 Pf2 Pg3 Ph2 pf7 pg7 ph7 kg8", 0, 15},
        {"Kg1 ke8", 0, 148},                 // nothing at all
        {"Kg3 Pf2 Pg2 Ph2 ke8", 0, 148},     // pawns behind the king do not shelter it
        {"Kg1 Pf2 Pg2 Ph2 ph3 ke8", 0, 47},  // h3 stopped by h2: storm halved
        {"Kg1 Pf2 Pg2 ph3 ke8", 0, 85},      // h3 with no pawn to stop it
        {"Kc1 Pb2 Pc2 Pd3 ke8", 0, 41},      // nothing on the diagonal d2-h6
        {"Kc1 Pb2 Pc2 Pd3 Pe3 ke8", 0, 37},  // e3 on it
        {"Ke1 Pf2 Pg2 Ph2 pd7 pe7 pf7 ke8", 0, 89},
        {"Ke1 Pf2 Pg2 Ph2 pd7 pe7 pf7 ke8", WhiteKingSide, 30},   // g1 (25) plus 5
        {"Ke1 Pf2 Pg2 Ph2 pd7 pe7 pf7 ke8", WhiteQueenSide, 89},  // c1 (136) plus 5 is worse
    };
    for (const KnownShelter& c : cases) {
        PawnBoard b;
        fromList(b, c.pieces, c.castling);
        EXPECT_EQ(eval::kingShelter<White>(b.pos, b.pos.whiteKingSquare), c.white) << c.pieces;
        EXPECT_EQ(entryOf(b).whiteShelter, packScore(c.white, 0)) << c.pieces;
        PawnBoard m;
        mirrorOf(b, m);
        EXPECT_EQ(eval::kingShelter<Black>(m.pos, m.pos.blackKingSquare), c.white) << c.pieces;
    }
}

// ---- Mirror symmetry over many structures.

void expectMirrored(const PawnEntry& a, const PawnEntry& m, const std::string& what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(m.pawnScore, -a.pawnScore);
    EXPECT_EQ(m.whiteShelter, a.blackShelter);
    EXPECT_EQ(m.blackShelter, a.whiteShelter);
    EXPECT_EQ(m.whitePawnFileCount, a.blackPawnFileCount);
    EXPECT_EQ(m.blackPawnFileCount, a.whitePawnFileCount);
    EXPECT_EQ(m.openFileCount, a.openFileCount);
    EXPECT_EQ(m.whitePassedFiles, a.blackPassedFiles);
    EXPECT_EQ(m.blackPassedFiles, a.whitePassedFiles);
    EXPECT_EQ(m.whiteDrawFactor, a.blackDrawFactor);
    EXPECT_EQ(m.blackDrawFactor, a.whiteDrawFactor);
    // Turning the board over turns light squares into dark ones.
    EXPECT_EQ(m.whiteLightPawns, a.blackDarkPawns);
    EXPECT_EQ(m.whiteDarkPawns, a.blackLightPawns);
    EXPECT_EQ(m.blackLightPawns, a.whiteDarkPawns);
    EXPECT_EQ(m.blackDarkPawns, a.whiteLightPawns);
}

std::vector<std::string> perftPlacements(std::vector<std::string>& castlings) {
    std::vector<std::string> out;
    for (const std::string& fen : testsupport::perftFens()) {
        std::istringstream fields(fen);
        std::string placement, side, castling;
        if (fields >> placement >> side >> castling) {
            out.push_back(placement);
            castlings.push_back(castling);
        }
    }
    return out;
}

TEST_F(PawnStructure, MirrorSymmetryOfPerftStructures) {
    std::vector<std::string> castlings;
    const std::vector<std::string> placements = perftPlacements(castlings);
    ASSERT_GE(placements.size(), 20u);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        PawnBoard b, m;
        fromPlacement(b, placements[i], castlings[i]);
        mirrorOf(b, m);
        expectMirrored(entryOf(b), entryOf(m), placements[i]);
    }
}

// Random pawns on ranks 2-7 for both sides, kings anywhere else, any rights.
void randomStructure(std::mt19937_64& rng, PawnBoard& b) {
    const int whitePawns = static_cast<int>(rng() % 9), blackPawns = static_cast<int>(rng() % 9);
    for (int i = 0; i < whitePawns + blackPawns; ++i) {
        const Square s = static_cast<Square>(8 + rng() % 48);
        if (!b.pos.board[s]) b.put(s, i < whitePawns ? WhitePawn : BlackPawn);
    }
    for (PieceCode king : {WhiteKing, BlackKing}) {
        Square s;
        do s = static_cast<Square>(rng() % 64);
        while (b.pos.board[s]);
        b.put(s, king);
    }
    b.finish(static_cast<std::uint8_t>(rng() % 16));
}

TEST_F(PawnStructure, MirrorSymmetryOfRandomStructures) {
    std::mt19937_64 rng(20240611);
    for (int n = 0; n < 20000; ++n) {
        PawnBoard b, m;
        randomStructure(rng, b);
        mirrorOf(b, m);
        const PawnEntry a = entryOf(b);
        const PawnEntry mm = entryOf(m);
        if (::testing::Test::HasFailure()) break;
        expectMirrored(a, mm, "random structure " + std::to_string(n));
    }
}

// Files are not mirrored by the evaluation, but the shelter of a king looks
// at its file block the same way from either wing.
TEST_F(PawnStructure, ShelterIsTheSameFromEitherWing) {
    std::mt19937_64 rng(77);
    for (int n = 0; n < 5000 && !HasFailure(); ++n) {
        PawnBoard b, f;
        randomStructure(rng, b);
        for (int s = 0; s < 64; ++s)
            if (PieceCode c = b.pos.board[s]) f.put(s ^ 7, c);
        f.finish(0);
        for (Square k = 0; k < 64; ++k) {
            ASSERT_EQ(eval::shelterValue<White>(b.pos, k), eval::shelterValue<White>(f.pos, k ^ 7)) << n << " " << k;
            ASSERT_EQ(eval::shelterValue<Black>(b.pos, k), eval::shelterValue<Black>(f.pos, k ^ 7)) << n << " " << k;
        }
    }
}

// ---- The pawn hash slot.

std::uint32_t wordAt(const PawnEntry& e, int index) {
    std::uint32_t w;
    std::memcpy(&w, reinterpret_cast<const unsigned char*>(&e) + 4 * index, 4);
    return w;
}

TEST_F(PawnStructure, SlotHoldsScrambledCheckAndRoundTrips) {
    PawnBoard b;
    fromPlacement(b, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "KQkq");
    const std::uint64_t key = b.state.pawnKey;
    const PawnEntry computed = entryOf(b);

    const PawnEntry& slot = eval::PawnTable[key & (eval::pawnEntryCount - 1)];
    EXPECT_EQ(wordAt(slot, 0), static_cast<std::uint32_t>(key) ^ wordAt(slot, 2) ^ wordAt(slot, 4) ^ wordAt(slot, 6));
    EXPECT_EQ(wordAt(slot, 1),
              static_cast<std::uint32_t>(key >> 32) ^ wordAt(slot, 3) ^ wordAt(slot, 5) ^ wordAt(slot, 7));
    EXPECT_NE(slot.check, key);
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&slot) + 8, reinterpret_cast<const char*>(&computed) + 8, 24),
              0);

    PawnEntry loaded;
    eval::loadPawnEntry(key, loaded);
    EXPECT_EQ(std::memcmp(&loaded, &computed, sizeof loaded), 0);

    // The lookup answers from the slot once it holds the entry.
    PawnEntry found;
    eval::findPawnEntry(b.pos, found);
    EXPECT_EQ(std::memcmp(&found, &computed, sizeof found), 0);
}

TEST_F(PawnStructure, TornSlotFailsTheKeyCheck) {
    // Two structures whose entries share one slot, as two writers would leave
    // it when their stores interleave.
    PawnBoard a, b;
    fromList(a, "Kg1 Pa2 Pb2 pa7 kg8");
    fromList(b, "Kg1 Pa2 Pc2 ph7 kg8");
    const PawnEntry ea = entryOf(a);
    const PawnEntry eb = entryOf(b);
    const std::uint64_t mask = eval::pawnEntryCount - 1;
    PawnEntry& slotA = eval::PawnTable[ea.check & mask];

    PawnEntry scrambledA, scrambledB;
    eval::storePawnEntry(eb);
    std::memcpy(&scrambledB, &eval::PawnTable[eb.check & mask], sizeof scrambledB);
    eval::storePawnEntry(ea);
    std::memcpy(&scrambledA, &slotA, sizeof scrambledA);

    for (int word = 1; word < 4; ++word) {
        // A's check with one of B's payload words.
        PawnEntry torn = scrambledA;
        std::memcpy(reinterpret_cast<char*>(&torn) + 8 * word, reinterpret_cast<const char*>(&scrambledB) + 8 * word,
                    8);
        if (std::memcmp(reinterpret_cast<char*>(&torn) + 8 * word,
                        reinterpret_cast<const char*>(&scrambledA) + 8 * word, 8) == 0)
            continue;  // that word is the same in both entries
        std::memcpy(&slotA, &torn, sizeof torn);
        PawnEntry loaded;
        eval::loadPawnEntry(ea.check, loaded);
        EXPECT_NE(loaded.check, ea.check) << "payload word " << word;
    }
    // B's scrambled check over A's payload.
    PawnEntry torn = scrambledA;
    torn.check = scrambledB.check;
    std::memcpy(&slotA, &torn, sizeof torn);
    PawnEntry loaded;
    eval::loadPawnEntry(ea.check, loaded);
    EXPECT_NE(loaded.check, ea.check);
    EXPECT_NE(loaded.check, eb.check);

    // An empty slot never matches a real key.
    eval::clearPawnTable();
    eval::loadPawnEntry(ea.check, loaded);
    EXPECT_NE(loaded.check, ea.check);
}

// Without memory for a table, one static slot serves every structure (it is
// also the table before the first sizing).
TEST_F(PawnStructure, SingleSlotTableStillAnswers) {
    const std::uint64_t limit = base::tableAllocationLimit;
    base::tableAllocationLimit = 0;
    EXPECT_EQ(eval::resizePawnTable(2), 0);
    EXPECT_EQ(eval::pawnEntryCount, 1u);
    PawnBoard a, b;
    fromList(a, "Kg1 Pa2 Pb2 pa7 kg8");
    fromList(b, "Ke1 Pe5 ke8");
    const PawnEntry ea = entryOf(a);
    const PawnEntry eb = entryOf(b);  // takes the slot over
    PawnEntry found;
    eval::loadPawnEntry(ea.check, found);
    EXPECT_NE(found.check, ea.check);
    eval::findPawnEntry(a.pos, found);
    EXPECT_EQ(std::memcmp(&found, &ea, sizeof found), 0);
    eval::loadPawnEntry(eb.check, found);
    EXPECT_NE(found.check, eb.check);
    base::tableAllocationLimit = limit;
    EXPECT_EQ(eval::resizePawnTable(1), 1);
}

}  // namespace
