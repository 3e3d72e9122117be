#!/usr/bin/env python3
"""Writes a book of Chess960 start positions for games against other engines.

Every start position has a number from 0 to 959 (518 is the standard one):
the light-square bishop, the dark-square bishop, the queen and the two
knights are placed by the digits of that number, and the king stands between
the two rooks on the three squares left. This script numbers all 960, takes
a fixed sample of them (the same every run) and writes one EPD line each,
castling rights in the rook-file form (HAha for the standard position).

    tools/chess960_book.py [COUNT] > tools/chess960.epd
"""
import random
import sys

KNIGHTS = ["NN---", "N-N--", "N--N-", "N---N", "-NN--", "-N-N-", "-N--N", "--NN-", "--N-N", "---NN"]


def back_rank(n):
    rank = [None] * 8
    n, light = divmod(n, 4)
    rank[2 * light + 1] = "B"
    n, dark = divmod(n, 4)
    rank[2 * dark] = "B"
    n, queen = divmod(n, 6)
    free = [f for f in range(8) if rank[f] is None]
    rank[free[queen]] = "Q"
    free = [f for f in range(8) if rank[f] is None]
    for f, c in zip(free, KNIGHTS[n]):
        if c == "N":
            rank[f] = "N"
    free = [f for f in range(8) if rank[f] is None]
    for f, c in zip(free, "RKR"):
        rank[f] = c
    return "".join(rank)


def epd(n):
    white = back_rank(n)
    rooks = [f for f, c in enumerate(white) if c == "R"]
    files = "abcdefgh"
    castling = files[rooks[1]].upper() + files[rooks[0]].upper() + files[rooks[1]] + files[rooks[0]]
    return f"{white.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{white} w {castling} - 0 1"


def main():
    assert back_rank(518) == "RNBQKBNR"
    assert len({back_rank(n) for n in range(960)}) == 960
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    for n in sorted(random.Random(960).sample(range(960), count)):
        print(epd(n))


if __name__ == "__main__":
    main()
