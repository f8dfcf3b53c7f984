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

// Of the cells (grid and composition as image_similarity) that `drawn` changed from `baseline`,
// the share that `again` shows as `drawn` does: 1.0 when a drawing was redrawn whole, near 0 when
// nothing was drawn again. 0 when `drawn` changed no cell or an image does not decode.
double drawing_kept(std::span<const std::uint8_t> baseline, std::span<const std::uint8_t> drawn,
                    std::span<const std::uint8_t> again);

}  // namespace zanvel::screen
