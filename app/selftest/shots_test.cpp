// The PNG writer against exact bytes and an independent decoder (gdk-pixbuf), and cropping.
#include "app/selftest/shots.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include <gtest/gtest.h>
#include "core/util/test_scratch.h"

namespace zanvel::selftest::shots {
namespace {

namespace fs = std::filesystem;

std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
         (std::uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// The data of the IDAT chunk, which follows the signature (8) and IHDR (25).
std::vector<std::uint8_t> idat_data(const std::vector<std::uint8_t>& png) {
  std::uint32_t length = be32(png, 33);
  EXPECT_EQ(std::string(png.begin() + 37, png.begin() + 41), "IDAT");
  return {png.begin() + 41, png.begin() + 41 + length};
}

// Decodes with gdk-pixbuf into tightly packed RGBA; none when it refuses the file.
std::optional<RgbaImage> decode(const std::vector<std::uint8_t>& png) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  bool fed = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = fed && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  std::optional<RgbaImage> image;
  if (pixbuf != nullptr && gdk_pixbuf_get_n_channels(pixbuf) == 4) {
    RgbaImage out{static_cast<std::uint32_t>(gdk_pixbuf_get_width(pixbuf)),
                  static_cast<std::uint32_t>(gdk_pixbuf_get_height(pixbuf)), {}};
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (std::uint32_t row = 0; row < out.height; ++row) {
      out.rgba.insert(out.rgba.end(), pixels + row * stride, pixels + row * stride + out.width * 4);
    }
    image = std::move(out);
  }
  g_object_unref(loader);
  return image;
}

TEST(WritePng, OnePixelGivesTheExactSeventyThreeBytes) {
  const std::vector<std::uint8_t> expected = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00,
      0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00,
      0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x01, 0x01, 0x05, 0x00, 0xFA, 0xFF, 0x00, 0x0A, 0x14,
      0x1E, 0x28, 0x00, 0xCD, 0x00, 0x65, 0x7B, 0x27, 0x54, 0xBA, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E,
      0x44, 0xAE, 0x42, 0x60, 0x82};
  const std::uint8_t pixel[] = {0x0A, 0x14, 0x1E, 0x28};
  auto png = encode_png(1, 1, pixel);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(*png, expected);
}

TEST(WritePng, StoredBlocksSplitAtTheirLimit) {
  struct BlockCase {
    std::uint32_t width;
    std::uint32_t height;
    std::vector<std::pair<std::uint8_t, std::uint16_t>> blocks;  // header byte, length
  };
  const BlockCase cases[] = {
      {64, 255, {{1, 65535}}},              // 255 rows of 257 bytes
      {0, 65536, {{0, 65535}, {1, 1}}},     // filter bytes only
      {0, 0, {{1, 0}}},
      {100, 400, {{0, 65535}, {0, 65535}, {1, 401 * 400 - 2 * 65535}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::vector<std::uint8_t> pixels(std::size_t{c.width} * c.height * 4);
    std::mt19937 random(c.width * 7 + c.height);
    for (auto& byte : pixels) byte = static_cast<std::uint8_t>(random());
    auto png = encode_png(c.width, c.height, pixels);
    ASSERT_TRUE(png) << png.error();
    EXPECT_EQ(be32(*png, 16), c.width);
    EXPECT_EQ(be32(*png, 20), c.height);
    auto zlib = idat_data(*png);
    ASSERT_GE(zlib.size(), 6u);
    EXPECT_EQ(zlib[0], 0x78);
    EXPECT_EQ(zlib[1], 0x01);
    std::size_t at = 2;
    for (auto [header, length] : c.blocks) {
      ASSERT_LT(at + 5, zlib.size());
      EXPECT_EQ(zlib[at], header);
      EXPECT_EQ(zlib[at + 1] | (zlib[at + 2] << 8), length);
      EXPECT_EQ((zlib[at + 3] | (zlib[at + 4] << 8)), static_cast<std::uint16_t>(~length));
      at += 5 + length;
    }
    EXPECT_EQ(at + 4, zlib.size()) << "the Adler-32 checksum closes the stream";
    if (c.height == 0) {
      EXPECT_EQ(be32(zlib, at), 1u) << "the Adler-32 of nothing";
    }
    if (c.width > 0) {
      auto decoded = decode(*png);
      ASSERT_TRUE(decoded) << "gdk-pixbuf refused the file";
      EXPECT_EQ(decoded->width, c.width);
      EXPECT_EQ(decoded->rgba, pixels);
    }
  }
}

class WritePngFiles : public ::testing::Test {
 protected:
  util::testing::ScratchDir scratch_;
  const fs::path& dir_ = scratch_.path();
};

TEST_F(WritePngFiles, WritesIntoNewFoldersAndReplacesOldFiles) {
  fs::path path = dir_ / "a" / "b" / "shot.png";
  std::vector<std::uint8_t> pixels(3 * 2 * 4 + 5, 0x7F);  // five extra bytes are ignored
  pixels[0] = 1;
  ASSERT_TRUE(write_png(path, 3, 2, pixels));
  ASSERT_TRUE(write_png(path, 3, 2, pixels));
  const std::string bytes = util::testing::file_text(path);
  std::vector<std::uint8_t> written(bytes.begin(), bytes.end());
  EXPECT_EQ(written, *encode_png(3, 2, pixels));
  auto decoded = decode(written);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->rgba, std::vector<std::uint8_t>(pixels.begin(), pixels.end() - 5));
}

TEST_F(WritePngFiles, RefusesShortBuffersAndUnwritablePaths) {
  fs::path path = dir_ / "short.png";
  std::vector<std::uint8_t> pixels(2 * 2 * 4 - 1);
  auto short_buffer = write_png(path, 2, 2, pixels);
  ASSERT_FALSE(short_buffer);
  EXPECT_EQ(short_buffer.error(), "rgba buffer shorter than frame dimensions");
  EXPECT_FALSE(fs::exists(path));

  auto overflow = encode_png(0xFFFFFFFFu, 0xFFFFFFFFu, {});
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error(), "png size overflow");

  std::ofstream(dir_ / "file") << "x";
  auto under_file = write_png(dir_ / "file" / "shot.png", 0, 0, {});
  ASSERT_FALSE(under_file);
  EXPECT_TRUE(under_file.error().starts_with("create screenshot dir: ")) << under_file.error();

  fs::create_directory(dir_ / "taken.png");
  auto onto_folder = write_png(dir_ / "taken.png", 0, 0, {});
  ASSERT_FALSE(onto_folder);
  EXPECT_TRUE(onto_folder.error().starts_with("write png " + (dir_ / "taken.png").string() + ": "))
      << onto_folder.error();
}

TEST(CropRgba, ClampsToTheSource) {
  // A 4 x 3 source whose pixel (x, y) holds x + 10 y in every channel.
  std::vector<std::uint8_t> source;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) source.insert(source.end(), 4, static_cast<std::uint8_t>(x + 10 * y));
  }
  struct CropCase {
    std::uint32_t x, y, width, height;
    std::uint32_t out_width, out_height;
    std::vector<std::uint8_t> firsts;  // the first channel of each pixel
    std::size_t buffer = 48;
  };
  const CropCase cases[] = {
      {1, 1, 2, 2, 2, 2, {11, 12, 21, 22}},
      {2, 1, 9, 9, 2, 2, {12, 13, 22, 23}},
      {4, 0, 2, 2, 0, 2, {}},
      {0, 3, 2, 2, 2, 0, {}},
      {9, 9, 1, 1, 0, 0, {}},
      {0, 0, 4, 3, 4, 3, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}},
      {0, 1, 2, 2, 2, 2, {10, 11}, 39},  // the last row runs past a short buffer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    auto image = crop_rgba(std::span(source).first(c.buffer), 4, 3, c.x, c.y, c.width, c.height);
    EXPECT_EQ(image.width, c.out_width);
    EXPECT_EQ(image.height, c.out_height);
    std::vector<std::uint8_t> firsts;
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) firsts.push_back(image.rgba[i]);
    EXPECT_EQ(firsts, c.firsts);
    EXPECT_EQ(image.rgba.size(), c.firsts.size() * 4);
  }
}

TEST(OutputFolder, FirstArgumentNotStartingWithADash) {
  struct Case {
    std::vector<std::string> args;
    fs::path expected;
  };
  const fs::path home = "/scratch/home";
  const Case cases[] = {
      {{}, home / "shots"},
      {{"out"}, "out"},
      {{"-x", "out", "later"}, "out"},
      {{"-x", "--flag"}, home / "shots"},
      {{"", "out"}, ""},  // an empty argument names the current folder
  };
  for (const auto& c : cases) {
    SelftestContext context;
    context.home = home;
    context.args = c.args;
    EXPECT_EQ(output_folder(context), c.expected) << testing::PrintToString(c.args);
  }
}

TEST(FolderPastOverrides, NeverTakesAnOverridesValue) {
  struct Case {
    std::vector<std::string> args;
    fs::path expected;
  };
  const fs::path home = "/scratch/home";
  const Case cases[] = {
      {{}, home / "shots"},
      {{"/tmp/out"}, "/tmp/out"},
      {{"-autoUpdate", "false", "/tmp/out"}, "/tmp/out"},
      {{"-autoUpdate", "false"}, home / "shots"},
      {{"--flag", "/tmp/out"}, "/tmp/out"},
      {{"-x"}, home / "shots"},
      {{"out"}, fs::current_path() / "out"},
  };
  for (const auto& c : cases) {
    SelftestContext context;
    context.home = home;
    context.args = c.args;
    EXPECT_EQ(folder_past_overrides(context), c.expected) << testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace zanvel::selftest::shots
