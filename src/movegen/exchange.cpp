#include "movegen/exchange.h"

namespace movegen {

std::uint32_t CaptureOrder[16][16];
const int ExchangeValue[16] = {0, 100, 325, 12345678, 325, 325, 500, 975, 0, 100, 325, 12345678, 325, 325, 500, 975};

void buildCaptureOrder() {}

template <board::Color Us>
bool exchangeIsSafe(std::uint32_t, const board::Position&) { return true; }

template bool exchangeIsSafe<board::White>(std::uint32_t, const board::Position&);
template bool exchangeIsSafe<board::Black>(std::uint32_t, const board::Position&);

}  // namespace movegen
