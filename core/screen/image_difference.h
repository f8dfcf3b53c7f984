// Comparing two screenshots (PNG or JPEG) on a coarse luma grid: how much of a screen changed.
// Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

namespace zanvel::screen {

// The share of the cells of a 160 × 100 luma grid, partly transparent pixels over grey 128,
// whose values differ by more than 24. 1.0 when either image does not decode or the grids
// cannot be compared.
double image_difference(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

// The same score with partly transparent pixels composited over white.
double image_similarity(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second);

}  // namespace zanvel::screen
