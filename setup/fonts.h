// The setup window's two faces, taken from font files already on the system and drawn glyph by
// glyph with FreeType.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zanvel::installer {

inline constexpr const char* kRegularFonts[] = {
    "C:\\Windows\\Fonts\\segoeui.ttf", "C:\\Windows\\Fonts\\arial.ttf", "/System/Library/Fonts/SFNS.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"};
inline constexpr const char* kBoldFonts[] = {
    "C:\\Windows\\Fonts\\seguisb.ttf", "C:\\Windows\\Fonts\\segoeuib.ttf", "C:\\Windows\\Fonts\\arialbd.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};

struct TextColor {
  float r, g, b, a;  // 0..255
};

// A parsed face with the bytes it was read from.
class Font {
 public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The first candidate that reads and parses; none when none does.
  static std::shared_ptr<Font> load(std::span<const char* const> candidates);

  const std::string& path() const { return path_; }

  // The sum of the characters' advance widths at `pixel_size`; 0 for empty text.
  float measure(std::string_view text, float pixel_size) const;

  // Draws `text` from pen x on `baseline` into a premultiplied ARGB32 buffer.
  void draw(std::uint8_t* pixels, int width, int height, int stride, std::string_view text, float x, float baseline,
            float pixel_size, TextColor color) const;

 private:
  Font() = default;
  std::string path_;
  std::string bytes_;
  void* face_ = nullptr;  // FT_Face
};

// Both lists' results, in the order the window loads them.
struct Fonts {
  std::shared_ptr<Font> regular;
  std::shared_ptr<Font> bold;

  static Fonts load_system();
  const Font* title() const { return bold ? bold.get() : regular.get(); }
  const Font* body() const { return regular ? regular.get() : bold.get(); }
};

std::shared_ptr<Font> load_fonts(std::span<const char* const> candidates);

}  // namespace zanvel::installer
