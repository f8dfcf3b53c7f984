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

// Mesa's CPU rasteriser starts a thread per core, in this process and in each web process that
// inherits the environment; waking them all for a small window's frame costs more CPU than the
// frame. Caps them at kSoftwareRasterThreads unless the user set LP_NUM_THREADS; programs the
// assistant launches do not inherit the cap. Before any OpenGL use and before other threads read
// the environment.
inline constexpr const char* kSoftwareRasterThreads = "2";
void limit_software_raster_threads();

// WebKit's Skia paints page content through OpenGL, which on a CPU rasteriser emulates a GPU for
// every paint; its own CPU painter does the same work for less CPU and memory. Has the web
// processes started from now on paint on the CPU, unless the user set kCpuPaintingVariable;
// programs the assistant launches do not inherit it.
// Main thread, before the first web process starts.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
void paint_web_content_on_cpu();

}  // namespace zanvel::shell
