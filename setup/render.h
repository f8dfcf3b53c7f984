// Drawing the setup window: a black rounded card with the phase's glow, the close box, two
// animated eyes, the phase's texts, the progress bar and the button, on a premultiplied ARGB32
// surface of 440 x 320 logical pixels times the scale.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>
#include <vector>

#include "setup/fonts.h"
#include "setup/window_state.h"

namespace zanvel::installer {

struct PixelSize {
  int width = 1;
  int height = 1;
};

PixelSize pixmap_size(float scale);

// Draws the whole frame; `now` is on the clock of the state's start time. Moves the face
// animation on unless the frame is static (a qa state or reduced motion).
void render(SetupWindowState& state, const Fonts& fonts, double now, cairo_surface_t* surface);

// The failure message in lines of at most 368 logical pixels at 12.5 (a first word always fits).
std::vector<std::string> wrap_message(const Font* font, std::string_view message, float scale);

}  // namespace zanvel::installer
