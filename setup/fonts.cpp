#include "setup/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/util/read_file.h"

namespace zanvel::installer {
namespace {

FT_Library library() {
  static FT_Library shared = [] {
    FT_Library made = nullptr;
    FT_Init_FreeType(&made);
    return made;
  }();
  return shared;
}

// FreeType's faces are not safe to share between threads; the window draws on one, the
// tests on several.
std::mutex& face_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xe ? 3 : (byte >> 3) == 0x1e ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      points.push_back(0xfffd);
      ++i;
      continue;
    }
    char32_t point = length == 1 ? byte : byte & (0x7f >> length);
    for (int k = 1; k < length; ++k) point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    points.push_back(point);
    i += length;
  }
  return points;
}

std::uint8_t channel(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

Font::~Font() {
  if (face_ != nullptr) FT_Done_Face(static_cast<FT_Face>(face_));
}

std::shared_ptr<Font> Font::load(std::span<const char* const> candidates) {
  std::lock_guard lock(face_mutex());
  for (const char* candidate : candidates) {
    auto bytes = util::read_whole_file(candidate);
    if (!bytes || bytes->empty()) continue;
    std::shared_ptr<Font> font(new Font());
    font->bytes_ = std::move(*bytes);
    font->path_ = candidate;
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library(), reinterpret_cast<const FT_Byte*>(font->bytes_.data()),
                           static_cast<FT_Long>(font->bytes_.size()), 0, &face) != 0) {
      continue;
    }
    font->face_ = face;
    FT_Set_Pixel_Sizes(face, 0, 40);
    return font;
  }
  return nullptr;
}

float Font::measure(std::string_view text, float pixel_size) const {
  if (pixel_size <= 0.0f) return 0.0f;
  std::lock_guard lock(face_mutex());
  auto face = static_cast<FT_Face>(face_);
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0f)), 72, 72);
  float width = 0.0f;
  for (char32_t point : code_points(text)) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, point), FT_LOAD_NO_HINTING) != 0) continue;
    width += static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f;
  }
  return width;
}

void Font::draw(std::uint8_t* pixels, int width, int height, int stride, std::string_view text, float x, float baseline,
                float pixel_size, TextColor color) const {
  if (pixel_size <= 0.0f) return;
  std::lock_guard lock(face_mutex());
  auto face = static_cast<FT_Face>(face_);
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0f)), 72, 72);
  const int base = static_cast<int>(std::lround(baseline));
  float pen = x;
  for (char32_t point : code_points(text)) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, point), FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = static_cast<int>(std::lround(pen)) + glyph->bitmap_left;
    const int top = base - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int py = top + static_cast<int>(row);
      if (py < 0 || py >= height) continue;
      for (unsigned column = 0; column < bitmap.width; ++column) {
        const int px = left + static_cast<int>(column);
        if (px < 0 || px >= width) continue;
        const std::uint8_t coverage = bitmap.buffer[row * bitmap.pitch + column];
        if (coverage == 0) continue;
        const float l = coverage / 255.0f * (color.a / 255.0f);
        // Cairo's ARGB32: one native-endian word per pixel, premultiplied.
        auto* word = reinterpret_cast<std::uint32_t*>(pixels + py * stride) + px;
        const float da = ((*word >> 24) & 0xff) / 255.0f, dr = ((*word >> 16) & 0xff) / 255.0f;
        const float dg = ((*word >> 8) & 0xff) / 255.0f, db = (*word & 0xff) / 255.0f;
        const float keep = 1.0f - l;
        *word = (std::uint32_t{channel(l + da * keep)} << 24) | (std::uint32_t{channel(color.r / 255.0f * l + dr * keep)} << 16) |
                (std::uint32_t{channel(color.g / 255.0f * l + dg * keep)} << 8) | channel(color.b / 255.0f * l + db * keep);
      }
    }
    pen += static_cast<float>(glyph->linearHoriAdvance) / 65536.0f;
  }
}

Fonts Fonts::load_system() {
  Fonts fonts;
  fonts.regular = load_fonts(kRegularFonts);
  fonts.bold = load_fonts(kBoldFonts);
  return fonts;
}

std::shared_ptr<Font> load_fonts(std::span<const char* const> candidates) { return Font::load(candidates); }

}  // namespace zanvel::installer
