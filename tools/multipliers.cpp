// tarvosk-multipliers: finds the multipliers of the slider tables and prints
// them as the source file src/board/multipliers.cpp. The generator starts
// from a fixed seed and the squares are taken in a fixed order (rooks, then
// bishops, a1 to h8), so every run prints the same file.
//
// Usage: tarvosk-multipliers > src/board/multipliers.cpp
#include <cinttypes>
#include <cstdio>
#include <initializer_list>

#include "board/bitboard.h"

int main() {
    board::initTables();
    std::uint64_t state = board::SliderMultiplierSeed;
    std::printf("// Written by tarvosk-multipliers (tools/multipliers.cpp); do not edit.\n");
    std::printf("#include \"board/bitboard.h\"\n\nnamespace board {\n");
    for (const bool rook : {true, false}) {
        std::printf("\nconst Bitboard %sMultipliers[64] = {\n", rook ? "rook" : "bishop");
        // Five to a line, as the formatter lays them out.
        for (int s = 0; s < 64; ++s)
            std::printf("%s0x%016" PRIX64 "ULL,%s", s % 5 == 0 ? "    " : "",
                        board::findSliderMultiplier(rook, s, state), s % 5 == 4 || s == 63 ? "\n" : " ");
        std::printf("};\n");
    }
    std::printf("\n}  // namespace board\n");
    return 0;
}
