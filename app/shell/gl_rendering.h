// Whether the display's OpenGL runs on a GPU or on the CPU. WebKit's accelerated compositing
// redraws the whole view through OpenGL; on a software rasteriser (Mesa's llvmpipe, as under Xvfb
// or in a virtual machine without 3D) each redraw of a small blinking canvas costs tens of
// milliseconds of CPU, where WebKit's own non-composited drawing repaints only the damaged area.
// Main thread only.
#pragma once

#include <string_view>

typedef struct _GdkDisplay GdkDisplay;

namespace zanvel::shell {

enum class GlRendering { Hardware, Software };

// Mesa's EGL driver names of its CPU rasterisers; any other driver draws on a GPU.
GlRendering rendering_of_driver(std::string_view driver_name);

// The rendering of `display`'s OpenGL, asked through EGL's driver query (a Mesa extension). A
// display whose driver cannot be named counts as hardware: WebKit keeps its own choice there.
GlRendering display_gl_rendering(GdkDisplay* display);

}  // namespace zanvel::shell
