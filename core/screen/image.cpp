#include "core/screen/image.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace zanvel::screen {
namespace {

struct TjDeleter {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using TjHandle = std::unique_ptr<void, TjDeleter>;

std::string tj_message(void* handle) { return tjGetErrorStr2(handle); }

std::expected<Bytes, ScreenError> compress_jpeg(const std::uint8_t* pixels, std::uint32_t width,
                                                std::uint32_t height, int pixel_format,
                                                int quality, const char* failure) {
  TjHandle handle(tjInitCompress());
  if (!handle) return std::unexpected(ScreenError{std::string(failure) + tjGetErrorStr2(nullptr)});
  unsigned char* out = nullptr;
  unsigned long size = 0;
  int pitch = static_cast<int>(width) * tjPixelSize[pixel_format];
  int rc = tjCompress2(handle.get(), pixels, static_cast<int>(width), pitch,
                       static_cast<int>(height), pixel_format, &out, &size, TJSAMP_420, quality,
                       0);
  if (rc != 0) {
    std::string message = failure + tj_message(handle.get());
    tjFree(out);
    return std::unexpected(ScreenError{message});
  }
  Bytes bytes(out, out + size);
  tjFree(out);
  return bytes;
}

bool is_png(std::span<const std::uint8_t> data) {
  static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  return data.size() >= 8 && std::memcmp(data.data(), kSignature, 8) == 0;
}

bool is_jpeg(std::span<const std::uint8_t> data) {
  return data.size() >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff;
}

std::expected<RgbaImage, ScreenError> decode_png(std::span<const std::uint8_t> data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) {
    return std::unexpected(ScreenError{std::string("decode image failed: ") + image.message});
  }
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) {
    std::string message = std::string("decode image failed: ") + image.message;
    png_image_free(&image);
    return std::unexpected(ScreenError{message});
  }
  return out;
}

std::expected<RgbaImage, ScreenError> decode_jpeg(std::span<const std::uint8_t> data) {
  TjHandle handle(tjInitDecompress());
  if (!handle) {
    return std::unexpected(ScreenError{std::string("decode image failed: ") +
                                       tjGetErrorStr2(nullptr)});
  }
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  auto* bytes = const_cast<unsigned char*>(data.data());
  auto size = static_cast<unsigned long>(data.size());
  if (tjDecompressHeader3(handle.get(), bytes, size, &width, &height, &subsampling,
                          &colourspace) != 0) {
    return std::unexpected(ScreenError{"decode image failed: " + tj_message(handle.get())});
  }
  RgbaImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.pixels.resize(std::size_t(out.width) * out.height * 4);
  if (tjDecompress2(handle.get(), bytes, size, out.pixels.data(), width, 0, height, TJPF_RGBA,
                    0) != 0 &&
      tjGetErrorCode(handle.get()) == TJERR_FATAL) {
    return std::unexpected(ScreenError{"decode image failed: " + tj_message(handle.get())});
  }
  return out;
}

std::size_t nearest_source(std::uint32_t index, std::uint32_t source, std::uint32_t target) {
  auto at = static_cast<std::size_t>(std::floor((index + 0.5) * source / target));
  return std::min<std::size_t>(at, source - 1);
}

}  // namespace

std::expected<Bytes, ScreenError> encode_jpeg(std::span<const std::uint8_t> rgba,
                                              std::uint32_t width, std::uint32_t height,
                                              std::uint8_t quality) {
  unsigned __int128 needed = static_cast<unsigned __int128>(width) * 4 * height;
  bool empty_picture = width == 0 || height == 0;
  if (needed > rgba.size() || (rgba.empty() && !empty_picture)) {
    return std::unexpected(ScreenError{"invalid RGBA buffer dimensions for JPEG"});
  }
  int q = std::clamp<int>(quality, 1, 100);
  return compress_jpeg(rgba.data(), width, height, TJPF_RGBA, q, "encode JPEG failed: ");
}

std::expected<Bytes, ScreenError> encode_png(std::span<const std::uint8_t> rgba,
                                             std::uint32_t width, std::uint32_t height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // One pass into a buffer of the largest size the picture can take.
  png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
  Bytes out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    return std::unexpected(ScreenError{std::string("encode PNG failed: ") + image.message});
  }
  out.resize(size);
  return out;
}

std::expected<RgbaImage, ScreenError> decode_image(std::span<const std::uint8_t> data) {
  if (data.empty()) {
    return std::unexpected(ScreenError{"guess image format failed: no data to examine"});
  }
  if (is_png(data)) return decode_png(data);
  if (is_jpeg(data)) return decode_jpeg(data);
  return std::unexpected(ScreenError{"decode image failed: the image format is not supported"});
}

RgbaImage downscale_to_width(std::span<const std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height, std::uint32_t max_width) {
  if (max_width == 0 || max_width >= width || height == 0) {
    return {Bytes(rgba.begin(), rgba.end()), width, height};
  }
  std::uint32_t new_height =
      std::max<std::uint32_t>(1, static_cast<std::uint64_t>(height) * max_width / width);
  RgbaImage out{Bytes(std::size_t(max_width) * new_height * 4, 0), max_width, new_height};
  for (std::uint32_t i = 0; i < new_height; ++i) {
    std::size_t source_row = static_cast<std::uint64_t>(height) * i / new_height;
    for (std::uint32_t k = 0; k < max_width; ++k) {
      std::size_t source_column = static_cast<std::uint64_t>(k) * width / max_width;
      std::size_t from = (source_row * width + source_column) * 4;
      if (from + 4 > rgba.size()) continue;
      std::memcpy(&out.pixels[(std::size_t(i) * max_width + k) * 4], &rgba[from], 4);
    }
  }
  return out;
}

Bytes luma_grid(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                std::uint32_t grid_width, std::uint32_t grid_height, BlendAlpha blend) {
  std::uint64_t wide_cells = static_cast<std::uint64_t>(grid_width) * grid_height;
  auto cells = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(wide_cells, std::numeric_limits<std::uint32_t>::max()));
  if (cells == 0) return {};
  if (width == 0 || height == 0) return Bytes(cells, 0);
  std::vector<std::uint64_t> sums(cells, 0);
  std::vector<std::uint32_t> counts(cells, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    std::uint64_t row = static_cast<std::uint64_t>(grid_height) * y / height;
    for (std::uint32_t x = 0; x < width; ++x) {
      std::size_t at = (std::size_t(y) * width + x) * 4;
      if (at + 4 > rgba.size()) continue;
      std::uint32_t channel[3] = {rgba[at], rgba[at + 1], rgba[at + 2]};
      std::uint32_t alpha = rgba[at + 3];
      if (blend == BlendAlpha::On && alpha < 255) {
        for (auto& c : channel) c = (c * alpha + (255 - alpha) * 128) / 255;
      }
      std::uint64_t cell = row * grid_width + static_cast<std::uint64_t>(x) * grid_width / width;
      if (cell >= cells) continue;
      sums[cell] += (77 * channel[0] + 150 * channel[1] + 29 * channel[2]) / 256;
      counts[cell] += 1;
    }
  }
  Bytes grid(cells, 0);
  for (std::uint32_t i = 0; i < cells; ++i) {
    if (counts[i] != 0) grid[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(
                            sums[i] / counts[i], 255));
  }
  return grid;
}

std::expected<Bytes, ScreenError> resize_for_model(std::span<const std::uint8_t> encoded,
                                                   std::uint32_t width, std::uint32_t height) {
  auto decoded = decode_image(encoded);
  if (!decoded) return std::unexpected(decoded.error());
  const RgbaImage& source = *decoded;
  if (source.pixels.size() < std::size_t(source.width) * source.height * 4) {
    return std::unexpected(ScreenError{"invalid decoded screen image"});
  }
  std::uint32_t target_width = std::min<std::uint32_t>(std::max<std::uint32_t>(width, 1), 1000);
  std::uint32_t target_height = std::min<std::uint32_t>(std::max<std::uint32_t>(height, 1), 1000);
  constexpr std::size_t kSide = 1000;
  Bytes canvas(kSide * kSide * 3, 0);
  if (source.width != 0 && source.height != 0) {
    for (std::uint32_t row = 0; row < target_height; ++row) {
      std::size_t source_row = nearest_source(row, source.height, target_height);
      for (std::uint32_t column = 0; column < target_width; ++column) {
        std::size_t source_column = nearest_source(column, source.width, target_width);
        const std::uint8_t* from = &source.pixels[(source_row * source.width + source_column) * 4];
        std::memcpy(&canvas[(row * kSide + column) * 3], from, 3);
      }
    }
  }
  return compress_jpeg(canvas.data(), kSide, kSide, TJPF_RGB, 80, "encode padded JPEG failed: ");
}

}  // namespace zanvel::screen
