#include "board/fen.h"

#include <cstring>
#include <string>

#include "base/output.h"
#include "base/text.h"
#include "board/bitboard.h"
#include "board/keys.h"
#include "eval/evaluate.h"
#include "eval/material.h"

namespace board {

const char* const StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

bool chess960 = false;

void setStandardCastlingRooks(Position& p) {
    std::uint8_t* rook = p.castlingLayout.rookSquare;
    rook[rightIndex(WhiteKingSide)] = kingSideRookFrom<White>;
    rook[rightIndex(WhiteQueenSide)] = queenSideRookFrom<White>;
    rook[rightIndex(BlackKingSide)] = kingSideRookFrom<Black>;
    rook[rightIndex(BlackQueenSide)] = queenSideRookFrom<Black>;
}

namespace {

// Records cleared by every set-up.
constexpr int ClearedRecords = 256;

PieceCode pieceOfLetter(char c, Square s) {
    switch (c) {
        case 'P':
            return WhitePawn;
        case 'N':
            return WhiteKnight;
        case 'B':
            return static_cast<PieceCode>(bishopKindOn(s));
        case 'R':
            return WhiteRook;
        case 'Q':
            return WhiteQueen;
        case 'K':
            return WhiteKing;
        case 'p':
            return BlackPawn;
        case 'n':
            return BlackKnight;
        case 'b':
            return static_cast<PieceCode>(bishopKindOn(s) + 8);
        case 'r':
            return BlackRook;
        case 'q':
            return BlackQueen;
        case 'k':
            return BlackKing;
        default:
            return Empty;
    }
}

// Square of a file letter and a rank digit; -1 when either is off the board.
Square squareOfText(char file, char rank) {
    if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return -1;
    return makeSquare(file - 'a', rank - '1');
}

// A rook square that no right can use: the set-up rejects the right.
constexpr std::uint8_t NoCastlingRook = 64;

// The castling field with UCI_Chess960 on, letters in any order: K and Q
// (k and q) for the outermost rook on that side of the king, or the file
// letter of the rook, upper case for White. The rook squares go into the
// position; the rights, or -1 for a text that is not a castling field.
int readChess960Castling(const char* field, const char* end, Position& p) {
    if (base::wordIs(field, end, "-")) return 0;
    if (field == end) return -1;
    int rights = 0;
    for (const char* c = field; c != end; ++c) {
        const bool white = *c >= 'A' && *c <= 'Z';
        const char letter = white ? *c : static_cast<char>(*c - 'a' + 'A');
        const int rank = white ? 0 : 7;
        const PieceCode rook = white ? WhiteRook : BlackRook;
        const PieceCode king = white ? WhiteKing : BlackKing;
        int kingFile = -1;
        for (int f = 7; f >= 0; --f)
            if (p.board[makeSquare(f, rank)] == king) kingFile = f;
        int rookFile = -1;
        bool kingSide;
        if (letter == 'K' || letter == 'Q') {
            kingSide = letter == 'K';
            // The outermost rook on that side, when the king is on the back rank.
            if (kingFile >= 0)
                for (int f = kingSide ? 7 : 0; f != kingFile; f += kingSide ? -1 : 1)
                    if (p.board[makeSquare(f, rank)] == rook) {
                        rookFile = f;
                        break;
                    }
        } else if (letter >= 'A' && letter <= 'H') {
            rookFile = letter - 'A';
            kingSide = rookFile > kingFile;
            // Beside no king, or on the king's file: no side to castle to.
            if (kingFile < 0 || rookFile == kingFile) rookFile = -1;
        } else {
            return -1;
        }
        const int right = (white ? WhiteKingSide : BlackKingSide) << (kingSide ? 0 : 1);
        if (rights & right) return -1;
        rights |= right;
        p.castlingLayout.rookSquare[rightIndex(static_cast<std::uint8_t>(right))] =
            rookFile < 0 ? NoCastlingRook : static_cast<std::uint8_t>(makeSquare(rookFile, rank));
    }
    return rights;
}

// The squares from a to b, both included, of one rank.
Bitboard rankSpan(Square a, Square b) {
    const Square lo = a < b ? a : b, hi = a < b ? b : a;
    return (Bitboard{2} << hi) - (Bitboard{1} << lo);
}

// Each right needs its king on the back rank (on the e-file in standard
// chess), and its rook on its square on that side of the king.
template <Color Us>
bool castlingFits(const Position& p, std::uint8_t right) {
    const Square king = kingSquareOf<Us>(p);
    const int rook = p.castlingLayout.rookSquare[rightIndex(right)];
    if (rook == NoCastlingRook || p.board[rook] != pieceOf<Us>(Rook)) return false;
    if (relativeRank<Us>(king) != 0 || relativeRank<Us>(rook) != 0) return false;
    if (!chess960 && king != kingHome<Us>) return false;
    return right == kingSideRight<Us> ? fileOf(rook) > fileOf(king) : fileOf(rook) < fileOf(king);
}

// The squares of one right: which keep it, which must be empty, which the
// king crosses.
template <Color Us>
void layOutRight(Position& p, std::uint8_t right) {
    CastlingLayout& c = p.castlingLayout;
    const int i = rightIndex(right);
    const bool kingSide = right == kingSideRight<Us>;
    const Square king = kingSquareOf<Us>(p);
    const Square rook = c.rookSquare[i];
    const Square kingTo = kingSide ? kingSideKingTo<Us> : queenSideKingTo<Us>;
    const Square rookTo = kingSide ? kingSideRookTo<Us> : queenSideRookTo<Us>;
    c.mask[king] &= static_cast<std::uint8_t>(~right);
    c.mask[rook] &= static_cast<std::uint8_t>(~right);
    c.kingPath[i] = rankSpan(king, kingTo) & squareClear[king];
    c.mustBeEmpty[i] = (rankSpan(king, kingTo) | rankSpan(rook, rookTo)) & squareClear[king] & squareClear[rook];
}

}  // namespace

void layOutCastling(Position& p) {
    CastlingLayout& layout = p.castlingLayout;
    std::memset(layout.mask, 15, sizeof layout.mask);
    for (int i = 0; i < 4; ++i) layout.mustBeEmpty[i] = layout.kingPath[i] = 0;
    for (std::uint8_t right = WhiteKingSide; right <= BlackQueenSide; right <<= 1) {
        if (!(p.current->castling & right)) continue;
        if (right <= WhiteQueenSide)
            layOutRight<White>(p, right);
        else
            layOutRight<Black>(p, right);
    }
    for (int set = 0; set < 16; ++set) {
        layout.key[set] = 0;
        for (int i = 0; i < 4; ++i)
            if (set & (1 << i)) layout.key[set] ^= castleRookKey[i][layout.rookSquare[i] & 7];
    }
}

void readFenBoard(const char* text, std::uint8_t board[64]) {
    std::memset(board, 0, 64);
    int rank = 7;
    int file = 0;
    for (const char* c = text; *c; ++c) {
        const int ch = static_cast<unsigned char>(*c);
        if (file == 8 && ch != '/') base::fatalFenError("FEN %s col: %d tra: %d pez: %d\n", text, 8, rank, ch);
        if (ch == '/') {
            --rank;
            file = 0;
        } else if (ch >= '0' && ch <= '9') {
            file += ch - '0';
        } else {
            // file is 0-7 here and rank 0-7 (the checks below end the read
            // before either leaves the board).
            const PieceCode piece = pieceOfLetter(static_cast<char>(ch), makeSquare(file, rank));
            if (piece == Empty) base::fatalFenError("FEN %s col:%d tra:%d pez:%d\n", text, file, rank, ch);
            board[makeSquare(file, rank)] = piece;
            ++file;
        }
        if (rank == 0) {
            if (file >= 8) return;
        } else if (file > 8 || rank < 0) {
            base::fatalFenError("FEN %s col: %d tra: %d\n", text, file, rank);
        }
    }
}

const char* readFen(Position& p, const char* text) {
    const char* end = base::wordEnd(text);
    readFenBoard(std::string(text, end).c_str(), p.board);
    std::memset(p.stateStack, 0, ClearedRecords * sizeof(PlyState));
    p.current = p.stateStack;
    PlyState& st = *p.current;

    // Side to move: its first letter.
    const char* field = base::afterBlank(end);
    end = base::wordEnd(field);
    if (*field == 'w')
        p.sideToMove = 1;
    else if (*field == 'b')
        p.sideToMove = 0;
    else
        base::fatalFenError("FEN wb %s\n", std::string(field, end).c_str());

    // Castling rights: one of the sixteen texts, letters in this order (the
    // rook files H and A, h and a, may stand for K and Q, k and q); with
    // UCI_Chess960 on, the rights of any rooks.
    static const char* const CastlingTexts[16] = {"-", "K",  "Q",  "KQ",  "k",  "Kk",  "Qk",  "KQk",
                                                  "q", "Kq", "Qq", "KQq", "kq", "Kkq", "Qkq", "KQkq"};
    field = base::afterBlank(end);
    end = base::wordEnd(field);
    setStandardCastlingRooks(p);
    int rights = -1;
    if (chess960) {
        rights = readChess960Castling(field, end, p);
    } else {
        std::string text(field, end);
        for (char& c : text) {
            const char* const files = "HAha";
            const char* const sides = "KQkq";
            if (const char* f = std::strchr(files, c); f && c) c = sides[f - files];
        }
        for (int r = 0; r < 16; ++r)
            if (text == CastlingTexts[r]) rights = r;
    }
    if (rights < 0) base::fatalFenError("FEN oo %s\n", std::string(field, end).c_str());
    st.castling = static_cast<std::uint8_t>(rights);

    // En passant: kept only when a pawn of the side to move can capture onto
    // the square behind an enemy pawn that has just made its double step.
    field = base::afterBlank(end);
    end = base::wordEnd(field);
    st.epSquare = 0;
    if (!base::wordIs(field, end, "-")) {
        const Square ep = end - field >= 2 ? squareOfText(field[0], field[1]) : -1;
        if (ep < 0) base::fatalFenError("FEN ep %s\n", std::string(field, end).c_str());
        const bool white = p.sideToMove != 0;
        const int forward = white ? 8 : -8;
        const PieceCode own = white ? WhitePawn : BlackPawn;
        const bool doubleStep = rankOf(ep) == (white ? 5 : 2) && p.board[ep] == Empty &&
                                p.board[ep + forward] == Empty && p.board[ep - forward] == (own ^ 8);
        if (doubleStep && ((fileOf(ep) != 0 && p.board[ep - forward - 1] == own) ||
                           (fileOf(ep) != 7 && p.board[ep - forward + 1] == own)))
            st.epSquare = static_cast<std::uint8_t>(ep);
    }

    // Half-move count (saturating at 255), then the full-move number. A FEN
    // that ends early, or whose counters are replaced by the move list,
    // stops there with a count of 0.
    st.rule50 = 0;
    field = base::afterBlank(end);
    end = base::wordEnd(field);
    if (base::wordIs(field, end, "moves")) {
        end = field;
    } else {
        // Digits only: no sign, no blank.
        st.rule50 = base::isDigit(*field) ? base::clampTo<std::uint8_t>(base::readNumber(field), 0, 255) : 0;
        field = base::afterBlank(end);
        if (base::wordIs(field, base::wordEnd(field), "moves"))
            end = field;
        else
            end = base::wordEnd(field);
    }

    setUpPosition(p);
    return end;
}

void setUpPosition(Position& p) {
    PlyState& st = *p.current;
    std::memset(p.pieces, 0, sizeof p.pieces);
    st.key = 0;
    st.pawnKey = 0;
    st.material = 0;
    st.psqScore = 0;

    for (Square s = 0; s < 64; ++s) {
        const PieceCode c = p.board[s];
        if (c == Empty) continue;
        st.psqScore += eval::PieceSquareTable[c][s];
        st.key ^= pieceKey[c][s];
        if (kindOf(c) == Pawn) st.pawnKey ^= pieceKey[c][s];
        st.material += eval::materialIncrement[c];
        p.pieces[c] |= squareBit[s];
    }
    for (int c = 1; c < 8; ++c) {
        p.pieces[0] |= p.pieces[c];
        p.pieces[8] |= p.pieces[c + 8];
    }
    p.occupied = p.pieces[0] | p.pieces[8];

    auto count = [&](int code) { return popCount(p.pieces[code]); };
    for (int side = 0; side <= 8; side += 8)
        if (count(side + Queen) > 1 || count(side + Rook) > 2 || count(side + Knight) > 2 ||
            count(side + LightBishop) > 1 || count(side + DarkBishop) > 1)
            st.material |= eval::MaterialOutOfRange;

    struct CountLimit {
        int count;
        int limit;
        const char* message;
    };
    const CountLimit limits[] = {
        {count(WhiteQueen), 9, "donna bianca > 9"},
        {count(BlackQueen), 9, "donna nera > 9"},
        {count(WhiteRook), 10, "torre bianco > 10"},
        {count(BlackRook), 10, "torre nero > 10"},
        {count(WhiteLightBishop), 9, "chiaro bianco > 9"},
        {count(BlackLightBishop), 9, "chiaro nero > 9"},
        {count(WhiteDarkBishop), 9, "scuro bianco > 9"},
        {count(BlackDarkBishop), 9, "scuro nero > 9"},
        {count(WhiteLightBishop) + count(WhiteDarkBishop), 10, "alfiere bianco > 10"},
        {count(BlackLightBishop) + count(BlackDarkBishop), 10, "alfiere nero > 10"},
        {count(WhiteKnight), 10, "cavallo bianco > 10"},
        {count(BlackKnight), 10, "cavallo nero > 10"},
        {count(WhitePawn), 8, "pedone bianco > 8"},
        {count(BlackPawn), 8, "pedone nero > 8"},
        {count(0), 16, "pezzo bianco > 16"},
        {count(8), 16, "pezzo nero > 16"},
    };
    if (count(WhiteKing) != 1) base::fatalError("errore posizionale: %s\n", "re bianco != 1");
    if (count(BlackKing) != 1) base::fatalError("errore posizionale: %s\n", "re nero != 1");
    for (const CountLimit& l : limits)
        if (l.count > l.limit) base::fatalError("errore posizionale: %s\n", l.message);
    if ((p.pieces[WhitePawn] | p.pieces[BlackPawn]) & 0xFF000000000000FFULL)
        base::fatalError("errore posizionale: %s\n", "pedone traversa prima o ottava");

    p.occupiedFileMajor = p.occupiedA8H1 = p.occupiedA1H8 = 0;
    for (Bitboard b = p.occupied; b; b &= b - 1) {
        const Square s = firstSquare(b);
        p.occupiedFileMajor |= fileMajorSet[s];
        p.occupiedA8H1 |= a8h1Set[s];
        p.occupiedA1H8 |= a1h8Set[s];
    }
    p.whiteKingSquare = static_cast<std::uint8_t>(firstSquare(p.pieces[WhiteKing]));
    p.blackKingSquare = static_cast<std::uint8_t>(firstSquare(p.pieces[BlackKing]));

    // Each right needs its king and rook at home; what the rights then mean
    // for make, the generators and the keys follows from the rooks' squares.
    for (std::uint8_t right = WhiteKingSide; right <= BlackQueenSide; right <<= 1)
        if ((st.castling & right) &&
            !(right <= WhiteQueenSide ? castlingFits<White>(p, right) : castlingFits<Black>(p, right)))
            base::fatalError("errore posizionale: %s\n", "arrocco illegale");
    layOutCastling(p);

    st.key ^= p.castlingLayout.key[st.castling];
    if (st.epSquare) st.key ^= epKey[fileOf(st.epSquare)];
    st.pawnKey ^= p.castlingLayout.key[st.castling] ^ pieceKey[WhiteKing][p.whiteKingSquare] ^
                  pieceKey[BlackKing][p.blackKingSquare] ^ PawnKeySeed;
    if (whiteToMove(p)) st.key ^= sideKey;

    // The evaluation leaves the attack information for the checks below and
    // for the generators.
    eval::evaluate(p, eval::WidestLo, eval::WidestHi, NoMove);

    if (whiteToMove(p) && (st.whiteAttacks & squareBit[p.blackKingSquare]))
        base::fatalError("errore posizionale: %s\n", "bianco cattura re");
    if (!whiteToMove(p) && (st.blackAttacks & squareBit[p.whiteKingSquare]))
        base::fatalError("errore posizionale: %s\n", "nero catture re");

    // The key history starts again with this position, the first record.
    p.keyCount = static_cast<std::uint64_t>(p.current - p.stateStack);
    p.keyHistory[p.keyCount] = st.key;
}

char* moveToText(Move move, char* buffer, const Position& p) {
    moveToText(move, buffer);
    if (chess960 && moveKind(move) == MoveCastling) {
        // The king takes its own rook.
        Square rook, rookTo;
        if (rankOf(moveFrom(move)) == 0)
            castlingRookSquares<White>(p, moveTo(move), rook, rookTo);
        else
            castlingRookSquares<Black>(p, moveTo(move), rook, rookTo);
        buffer[2] = static_cast<char>('a' + fileOf(rook));
        buffer[3] = static_cast<char>('1' + rankOf(rook));
    }
    return buffer;
}

char* moveToText(Move move, char* buffer) {
    if (move == NoMove) {
        std::strcpy(buffer, "0000");
        return buffer;
    }
    const Square from = moveFrom(move);
    const Square to = moveTo(move);
    buffer[0] = static_cast<char>('a' + fileOf(from));
    buffer[1] = static_cast<char>('1' + rankOf(from));
    buffer[2] = static_cast<char>('a' + fileOf(to));
    buffer[3] = static_cast<char>('1' + rankOf(to));
    buffer[4] = 0;
    if (isPromotion(move)) {
        buffer[4] = "0123nbrq"[moveKind(move) >> 12];
        buffer[5] = 0;
    }
    return buffer;
}

// Squares, then the castling and en-passant kinds from the board, then the
// promotion letter. Letters in either case: some interfaces write the
// promotion piece, or the whole move, in upper case (e7e8Q, E2E4).
Move convertMoveText(const char* text, std::size_t length, bool promotionLetter, const Position& p) {
    if (length < 4) return NoMove;
    const Square from = squareOfText(base::lowerCase(text[0]), text[1]);
    const Square to = squareOfText(base::lowerCase(text[2]), text[3]);
    if (from < 0 || to < 0) return NoMove;
    unsigned move = static_cast<unsigned>(from * 64 + to);
    if (move == 0) return NoMove;
    const int piece = kindOf(p.board[from]);
    if (piece == King && chess960) {
        // The king takes its own rook: it lands on the g- or c-file.
        if (p.board[to] == p.board[from] - King + Rook && rankOf(to) == rankOf(from))
            move = static_cast<unsigned>(from * 64 + makeSquare(fileOf(to) > fileOf(from) ? 6 : 2, rankOf(from))) |
                   MoveCastling;
    } else if (piece == King && (to - from == 2 || from - to == 2)) {
        move |= MoveCastling;
    }
    if (to != 0 && to == p.current->epSquare && piece == Pawn) move |= MoveEnPassant;
    if (promotionLetter) {
        switch (base::lowerCase(text[4])) {
            case 'b':
                move |= MovePromoteBishop;
                break;
            case 'n':
                move |= MovePromoteKnight;
                break;
            case 'r':
                move |= MovePromoteRook;
                break;
            case 'q':
                move |= MovePromoteQueen;
                break;
            default:
                break;
        }
    }
    return static_cast<Move>(move);
}

Move textToMove(std::string_view text, const Position& p) {
    // The fifth character is read whatever the length (the end of a
    // four-letter text adds nothing).
    const std::size_t length = text.size() < 5 ? text.size() : 5;
    return convertMoveText(text.data(), length, length >= 5, p);
}

}  // namespace board
