#include "app/shell/gl_rendering.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <gdk/gdkx.h>

#include <string>

#include <fmt/format.h>

#include "core/util/launch_environment.h"

namespace zanvel::shell {

namespace {

using DriverNameQuery = const char* (*)(EGLDisplay);

bool has_extension(const char* extensions, std::string_view name) {
  if (extensions == nullptr) return false;
  // The list is names between single spaces.
  return fmt::format(" {} ", extensions).find(fmt::format(" {} ", name)) != std::string::npos;
}

EGLDisplay egl_display_of(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return EGL_NO_DISPLAY;
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (get_platform_display == nullptr) return EGL_NO_DISPLAY;
  return get_platform_display(EGL_PLATFORM_X11_KHR, gdk_x11_display_get_xdisplay(display), nullptr);
}

}  // namespace

GlRendering rendering_of_driver(std::string_view driver_name) {
  return driver_name == "swrast" || driver_name == "kms_swrast" ? GlRendering::Software : GlRendering::Hardware;
}

GlRendering display_gl_rendering(GdkDisplay* display) {
  EGLDisplay egl = egl_display_of(display);
  if (egl == EGL_NO_DISPLAY) return GlRendering::Hardware;
  // EGL hands out one display per X11 display: one that WebKit initialised already stays so.
  const bool ours = eglQueryString(egl, EGL_VERSION) == nullptr;
  if (ours && eglInitialize(egl, nullptr, nullptr) != EGL_TRUE) return GlRendering::Hardware;
  GlRendering rendering = GlRendering::Hardware;
  auto driver_name = reinterpret_cast<DriverNameQuery>(eglGetProcAddress("eglGetDisplayDriverName"));
  if (driver_name != nullptr && has_extension(eglQueryString(egl, EGL_EXTENSIONS), "EGL_MESA_query_driver")) {
    if (const char* name = driver_name(egl)) rendering = rendering_of_driver(name);
  }
  if (ours) eglTerminate(egl);
  return rendering;
}

void limit_software_raster_threads() {
  util::set_own_variable("LP_NUM_THREADS", kSoftwareRasterThreads);
}

void paint_web_content_on_cpu() {
  util::set_own_variable(kCpuPaintingVariable, "1");
}

}  // namespace zanvel::shell
