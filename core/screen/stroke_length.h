// How the overlay self-tests judge a recorded stroke.
#pragma once

#include <span>

#include "core/screen/lasso.h"

namespace zanvel::screen::selftest {

// The path through the points, in order, is at least kLassoMinLength long; false for fewer than
// two points or a coordinate that is not a number.
bool stroke_long_enough(std::span<const StrokePoint> points);

}  // namespace zanvel::screen::selftest
