#include "core/screen/stroke_length.h"

namespace zanvel::screen::selftest {

bool stroke_long_enough(std::span<const StrokePoint> points) {
  return points.size() >= 2 && path_length(points) >= kLassoMinLength;
}

}  // namespace zanvel::screen::selftest
