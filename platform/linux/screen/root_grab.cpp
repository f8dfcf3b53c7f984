#include "platform/linux/screen/root_grab.h"

#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstring>
#include <optional>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace zanvel::platform::screen {

using desktop::InputActionError;

namespace {

// A large grab is read in bands of about this size, all asked for at once: each band is
// converted while the server still copies the ones after it.
constexpr std::size_t kBandBytes = std::size_t(1) << 20;

void bgrx_to_rgba_scalar(const std::uint8_t* source, std::uint8_t* target, std::size_t pixels, bool keep_alpha) {
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* s = source + i * 4;
    // Read whole before written: `target` may be `source`.
    const std::uint8_t b = s[0], g = s[1], r = s[2], a = s[3];
    std::uint8_t* t = target + i * 4;
    t[0] = r;
    t[1] = g;
    t[2] = b;
    t[3] = keep_alpha ? a : 255;
  }
}

#if defined(__x86_64__)
// Frames this large are written with streaming stores: they do not fit the caches anyway, and
// skipping the read of each target line before its write saves a third of the memory traffic.
constexpr std::size_t kStreamingPixels = 64 * 1024;

// In place the line is in the cache already: only a separate large target gains.
bool allows_streaming(const std::uint8_t* source, const std::uint8_t* target, std::size_t pixels) {
  return source != target && pixels >= kStreamingPixels && reinterpret_cast<std::uintptr_t>(target) % 4 == 0;
}

// Pixels until `target` sits on an `alignment`-byte boundary (at most the whole run).
std::size_t pixels_to_alignment(const std::uint8_t* target, std::size_t alignment, std::size_t pixels) {
  std::size_t misaligned = reinterpret_cast<std::uintptr_t>(target) % alignment;
  std::size_t head = misaligned == 0 ? 0 : (alignment - misaligned) / 4;
  return std::min(head, pixels);
}

// Four pixels a step with one byte shuffle: twice as fast as shifts and masks, which matters at
// 8 MB a frame.
__attribute__((target("ssse3"))) void bgrx_to_rgba_ssse3(const std::uint8_t* source, std::uint8_t* target,
                                                          std::size_t pixels, bool keep_alpha) {
  const __m128i order = keep_alpha ? _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                                   : _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  const __m128i opaque = keep_alpha ? _mm_setzero_si128() : _mm_set1_epi32(static_cast<int>(0xff000000u));
  const bool streaming = allows_streaming(source, target, pixels);
  std::size_t i = streaming ? pixels_to_alignment(target, 16, pixels) : 0;
  bgrx_to_rgba_scalar(source, target, i, keep_alpha);
  for (; i + 4 <= pixels; i += 4) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i * 4));
    __m128i converted = _mm_or_si128(_mm_shuffle_epi8(v, order), opaque);
    auto* at = reinterpret_cast<__m128i*>(target + i * 4);
    if (streaming) {
      _mm_stream_si128(at, converted);
    } else {
      _mm_storeu_si128(at, converted);
    }
  }
  if (streaming) _mm_sfence();
  bgrx_to_rgba_scalar(source + i * 4, target + i * 4, pixels - i, keep_alpha);
}

// Eight pixels a step where the processor has AVX2.
__attribute__((target("avx2"))) void bgrx_to_rgba_avx2(const std::uint8_t* source, std::uint8_t* target,
                                                        std::size_t pixels, bool keep_alpha) {
  const __m256i order = keep_alpha
      ? _mm256_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15, 2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8,
                         11, 14, 13, 12, 15)
      : _mm256_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1, 2, 1, 0, -1, 6, 5, 4, -1, 10, 9,
                         8, -1, 14, 13, 12, -1);
  const __m256i opaque = keep_alpha ? _mm256_setzero_si256() : _mm256_set1_epi32(static_cast<int>(0xff000000u));
  const bool streaming = allows_streaming(source, target, pixels);
  std::size_t i = streaming ? pixels_to_alignment(target, 32, pixels) : 0;
  bgrx_to_rgba_scalar(source, target, i, keep_alpha);
  for (; i + 8 <= pixels; i += 8) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i * 4));
    __m256i converted = _mm256_or_si256(_mm256_shuffle_epi8(v, order), opaque);
    auto* at = reinterpret_cast<__m256i*>(target + i * 4);
    if (streaming) {
      _mm256_stream_si256(at, converted);
    } else {
      _mm256_storeu_si256(at, converted);
    }
  }
  if (streaming) _mm_sfence();
  bgrx_to_rgba_scalar(source + i * 4, target + i * 4, pixels - i, keep_alpha);
}
#endif

}  // namespace

void bgrx_to_rgba(const std::uint8_t* source, std::uint8_t* target, std::size_t pixels,
                  bool keep_alpha) {
#if defined(__x86_64__)
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) return bgrx_to_rgba_avx2(source, target, pixels, keep_alpha);
  static const bool has_ssse3 = __builtin_cpu_supports("ssse3");
  if (has_ssse3) return bgrx_to_rgba_ssse3(source, target, pixels, keep_alpha);
#endif
  bgrx_to_rgba_scalar(source, target, pixels, keep_alpha);
}

RootGrabber::RootGrabber(std::shared_ptr<x11::XConnection> x)
    : x_(std::move(x)), segments_(SharedSegments::create(x_)) {
  x11::Reply<xcb_shm_query_version_reply_t> version(
      xcb_shm_query_version_reply(x_->get(), xcb_shm_query_version(x_->get()), nullptr));
  shm_available_ = version != nullptr;
}

RootGrabber::~RootGrabber() = default;

desktop::PortResult<desktop::PixelBytes> RootGrabber::grab(const RootArea& area,
                                                                 xcb_drawable_t drawable) {
  if (drawable == XCB_NONE) drawable = x_->root();
  if (shm_available_) {
    auto shared = grab_shared(area, drawable);
    if (shared) return shared;
  }
  return grab_plain(area, drawable);
}

desktop::PortResult<desktop::PixelBytes> RootGrabber::grab_shared(const RootArea& area,
                                                                        xcb_drawable_t drawable) {
  const std::size_t size = std::size_t(area.width) * 4 * area.height;
  std::optional<SharedSegment> segment;
  if (size != 0) segment = segments_->take(size);
  if (!segment) {
    return std::unexpected(InputActionError::failed("copy desktop pixels", "no shared memory"));
  }
  auto read = read_into(*segment, area, drawable);
  if (!read) {
    segments_->give_back(*segment);
    return std::unexpected(read.error());
  }
  return segments_->lend(*segment, size);
}

desktop::PortResult<void> RootGrabber::read_into(const SharedSegment& segment, const RootArea& area,
                                                 xcb_drawable_t drawable) {
  const std::size_t row_bytes = std::size_t(area.width) * 4;
  const std::size_t size = row_bytes * area.height;
  const std::uint32_t band_rows =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(kBandBytes / row_bytes, 1, area.height));
  const bool banded = band_rows < area.height;
  std::lock_guard lock(grab_mutex_);
  // Under one server grab no other client draws between the bands: they make one picture.
  if (banded) xcb_grab_server(x_->get());
  std::vector<xcb_shm_get_image_cookie_t> bands;
  for (std::uint32_t top = 0; top < area.height; top += band_rows) {
    std::uint32_t rows = std::min(band_rows, area.height - top);
    bands.push_back(xcb_shm_get_image(x_->get(), drawable, static_cast<std::int16_t>(area.x),
                                      static_cast<std::int16_t>(area.y + std::int32_t(top)),
                                      static_cast<std::uint16_t>(area.width), static_cast<std::uint16_t>(rows),
                                      ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment.id,
                                      static_cast<std::uint32_t>(top * row_bytes)));
  }
  if (banded) xcb_ungrab_server(x_->get());
  xcb_flush(x_->get());
  std::optional<InputActionError> failure;
  for (std::size_t k = 0; k < bands.size(); ++k) {
    xcb_generic_error_t* error = nullptr;
    x11::Reply<xcb_shm_get_image_reply_t> reply(
        static_cast<xcb_shm_get_image_reply_t*>(xcb_wait_for_reply(x_->get(), bands[k].sequence, &error)));
    if (!reply) {
      // Every reply is still taken, so none is left behind on the connection.
      if (!failure) {
        failure = x11::take_error("copy desktop pixels", error);
      } else {
        std::free(error);
      }
      continue;
    }
    if (failure) continue;
    std::uint8_t* band = segment.address + k * band_rows * row_bytes;
    const std::size_t bytes = std::min(std::size_t(band_rows) * row_bytes, size - k * band_rows * row_bytes);
    bgrx_to_rgba(band, band, bytes / 4, reply->depth == 32);
  }
  if (failure) return std::unexpected(*failure);
  return {};
}

desktop::PortResult<desktop::PixelBytes> RootGrabber::grab_plain(const RootArea& area,
                                                                       xcb_drawable_t drawable) {
  auto cookie = xcb_get_image(x_->get(), XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                              static_cast<std::int16_t>(area.x), static_cast<std::int16_t>(area.y),
                              static_cast<std::uint16_t>(area.width),
                              static_cast<std::uint16_t>(area.height), ~0u);
  xcb_generic_error_t* error = nullptr;
  x11::Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(x_->get(), cookie, &error));
  if (!reply) {
    return std::unexpected(x11::take_error("copy desktop pixels", error));
  }
  std::size_t pixels_count = std::size_t(area.width) * area.height;
  if (std::size_t(xcb_get_image_data_length(reply.get())) < pixels_count * 4) {
    return std::unexpected(InputActionError::failed("read bitmap", "short image from the server"));
  }
  desktop::PixelBytes pixels(pixels_count * 4);
  bgrx_to_rgba(xcb_get_image_data(reply.get()), pixels.data(), pixels_count, reply->depth == 32);
  return pixels;
}

}  // namespace zanvel::platform::screen
