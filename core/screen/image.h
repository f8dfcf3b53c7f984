// The image toolbox of the screen code: JPEG and PNG encoding, decoding to RGBA, the
// nearest-neighbour downscale, the luma grid that compares screenshots cheaply, and the square
// picture for the drawing model. Pictures are RGBA, 4 bytes a pixel, rows top to bottom without
// padding. Stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "core/screen/screen_error.h"

namespace zanvel::screen {

using Bytes = std::vector<std::uint8_t>;

struct RgbaImage {
  Bytes pixels;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

enum class BlendAlpha : bool { Off = false, On = true };

// Baseline JPEG of the RGB part; quality 0 is raised to 1, above 100 lowered to 100. A buffer
// shorter than width × height × 4 fails with "invalid RGBA buffer dimensions for JPEG".
std::expected<Bytes, ScreenError> encode_jpeg(std::span<const std::uint8_t> rgba,
                                              std::uint32_t width, std::uint32_t height,
                                              std::uint8_t quality);

// 8-bit RGBA PNG; the buffer must hold exactly width × height × 4 bytes.
std::expected<Bytes, ScreenError> encode_png(std::span<const std::uint8_t> rgba,
                                             std::uint32_t width, std::uint32_t height);

// PNG or JPEG, recognised from the data, as 8-bit RGBA.
std::expected<RgbaImage, ScreenError> decode_image(std::span<const std::uint8_t> data);

// At most `max_width` wide, top-left pixel of each step; a copy when nothing needs shrinking.
RgbaImage downscale_to_width(std::span<const std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height, std::uint32_t max_width);

// Mean luma per cell, grid_width × grid_height cells in row order.
Bytes luma_grid(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                std::uint32_t grid_width, std::uint32_t grid_height, BlendAlpha blend);

// The picture scaled to (width, height), each clamped to 1..1000, at the top-left of a black
// 1000 × 1000 square, as JPEG at quality 80.
std::expected<Bytes, ScreenError> resize_for_model(std::span<const std::uint8_t> encoded,
                                                   std::uint32_t width, std::uint32_t height);

}  // namespace zanvel::screen
