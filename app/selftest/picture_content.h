// Whether a self-test's picture shows something, and how much two pictures differ, judged on a
// coarse luma grid so that compression noise and small shifts of colour do not count. Pure
// functions; safe from any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "app/selftest/shots.h"

namespace zanvel::selftest::shots {

// The 120 x 100 luma grid of the part of the picture right of `left_share` of its width; empty
// for a picture without pixels.
std::vector<std::uint8_t> area_grid(const RgbaImage& image, double left_share = 0.0);

// The share of the cells that differ by more than 24 from the grid's median cell, its ground.
double share_unlike_ground(const std::vector<std::uint8_t>& grid);

// The share of the cells that differ by more than 24; 1.0 for grids of other sizes or none.
double share_differing(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

// True when over 1% of the picture's grid differs from its ground.
bool shows_content(const RgbaImage& image);

}  // namespace zanvel::selftest::shots
