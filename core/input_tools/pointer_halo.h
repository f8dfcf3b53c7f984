// The pointer halo: pointer actions glide from where the pointer is to the target along an eased
// path, each step reported to the halo callback; clicks get a short press pulse first. Blocks for
// the glide (up to 0.3 s, plus 70 ms for a click); the InputTools' last-pointer lock is held for
// the whole call, so glides through one InputTools never interleave.
#pragma once

#include "core/desktop/ports.h"
#include "core/input_tools/input_tools.h"

namespace zanvel::input_tools::pointer_halo {

// Performs `action` (points in the frame's 0-1000 grid) through the pointer port.
desktop::PortResult<void> perform(InputTools& tools, const desktop::PointerAction& action,
                                  const ScreenFrame& frame);

// The glide's length and step count for a distance in logical pixels.
struct GlidePlan {
  double seconds;
  int steps;
};
GlidePlan plan_glide(double logical_distance);

}  // namespace zanvel::input_tools::pointer_halo
