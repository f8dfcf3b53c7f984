// Screenshot helpers of the app self-tests: an uncompressed 8-bit RGBA PNG writer whose bytes
// depend only on the image, cropping, and window captures taken on the main thread for a test
// thread. write_png, encode_png and crop_rgba are pure and safe from any thread; capture_window
// must be called off the main thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/shell/window.h"
#include "core/selftest/context.h"

namespace zanvel::selftest {
class AppHandle;
}

namespace zanvel::selftest::shots {

// 4 bytes a pixel (red, green, blue, alpha), rows top to bottom, no padding.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The PNG file bytes of the image: one IDAT of deflate stored blocks, filter None on every row.
// Bytes beyond width x height x 4 are ignored.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                                 std::span<const std::uint8_t> rgba);

// Encodes and writes to `path`, creating its folder; replaces an existing file.
std::expected<void, std::string> write_png(const std::filesystem::path& path, std::uint32_t width,
                                           std::uint32_t height, std::span<const std::uint8_t> rgba);

// The first test argument that does not begin with "-" (an empty one names the current folder),
// else "shots" in the home folder.
std::filesystem::path output_folder(const SelftestContext& context);

// The first test argument left once the "-key value" setting overrides are taken out, when it
// does not begin with "-" (relative to the working folder), else "shots" in the home folder.
std::filesystem::path folder_past_overrides(const SelftestContext& context);

// The rectangle clamped to the source; rows that would run past the buffer are left out.
RgbaImage crop_rgba(std::span<const std::uint8_t> rgba, std::uint32_t source_width, std::uint32_t source_height,
                    std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);

// The window's pixels as the X11 screen shows them (after compositing), read on the main thread.
// Errors: "schedule window capture: ...", "receive window capture: ...", "capture: " + the
// shell's error.
std::expected<RgbaImage, std::string> capture_window(const AppHandle& app, std::shared_ptr<shell::Window> window);

}  // namespace zanvel::selftest::shots
