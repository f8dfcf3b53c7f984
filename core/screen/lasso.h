// LassoState: the user's pointer drawing, shared between its recorder and the screenshots that
// draw the last finished stroke in. The whole record is guarded by its mutex; take it for field
// reads and writes only.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/desktop/records.h"

namespace zanvel::screen {

struct StrokePoint {
  double x = 0;
  double y = 0;
};

struct LassoStroke {
  std::vector<StrokePoint> points;  // desktop coordinates
  std::chrono::steady_clock::time_point stored_at;
  desktop::Rect display_rect;
  std::uint32_t display = 0;
};

struct LassoState {
  std::mutex mutex;
  std::vector<StrokePoint> drawing;
  std::optional<LassoStroke> finished;
};

}  // namespace zanvel::screen
