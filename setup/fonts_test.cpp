#include "setup/fonts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

TEST(SetupFontsTest, TheFirstCandidateThatParsesWins) {
  const fs::path folder = fs::path(std::getenv("HOME")) / "fonts";
  fs::create_directories(folder);
  const std::string empty = (folder / "empty.ttf").string();
  const std::string text = (folder / "notes.ttf").string();
  std::ofstream(empty).flush();
  std::ofstream(text) << "not a font at all";
  const std::string missing = (folder / "missing.ttf").string();
  const char* skipped[] = {missing.c_str(), empty.c_str(), text.c_str(), folder.c_str(), kBold, kRegular};
  auto font = load_fonts(skipped);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->path(), kBold);
  const char* none[] = {missing.c_str(), text.c_str()};
  EXPECT_EQ(load_fonts(none), nullptr);
  EXPECT_EQ(load_fonts({}), nullptr);
}

TEST(SetupFontsTest, EachTextFallsBackToTheOtherFace) {
  const char* regular_list[] = {kRegular};
  const char* bold_list[] = {kBold};
  Fonts both{load_fonts(regular_list), load_fonts(bold_list)};
  EXPECT_EQ(both.title()->path(), kBold);
  EXPECT_EQ(both.body()->path(), kRegular);
  Fonts only_bold{nullptr, load_fonts(bold_list)};
  EXPECT_EQ(only_bold.title()->path(), kBold);
  EXPECT_EQ(only_bold.body()->path(), kBold);
  Fonts only_regular{load_fonts(regular_list), nullptr};
  EXPECT_EQ(only_regular.title()->path(), kRegular);
  Fonts neither;
  EXPECT_EQ(neither.title(), nullptr);
  EXPECT_EQ(neither.body(), nullptr);
}

TEST(SetupFontsTest, TheSystemListsEndWithTheDejaVuFaces) {
  const Fonts fonts = Fonts::load_system();
  ASSERT_NE(fonts.regular, nullptr);
  ASSERT_NE(fonts.bold, nullptr);
  EXPECT_EQ(fonts.regular->path(), kRegular);
  EXPECT_EQ(fonts.bold->path(), kBold);
}

TEST(SetupFontsTest, MeasureAddsAdvancesAndScalesWithSize) {
  const char* regular_list[] = {kRegular};
  auto font = load_fonts(regular_list);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->measure("", 13), 0.0f);
  EXPECT_EQ(font->measure("Zanvel", 0), 0.0f);
  const float one = font->measure("Zanvel", 13);
  EXPECT_GT(one, 13.0f);
  EXPECT_NEAR(font->measure("Zanvel", 26), 2 * one, 0.05f);
  EXPECT_NEAR(font->measure("ZanvelZanvel", 13), 2 * one, 0.05f);
}

}  // namespace
}  // namespace zanvel::installer
