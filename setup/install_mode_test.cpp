#include "setup/install_mode.h"

#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

TEST(InstallModeTest, InstalledTextAgainstTheOwnVersion) {
  const std::pair<std::optional<std::string>, InstallMode> cases[] = {
      {std::nullopt, InstallMode::Fresh},      {"0.1.7", InstallMode::Reinstall},   {"0.1.6", InstallMode::Upgrade},
      {"0.1.10", InstallMode::Downgrade},      {"0.2", InstallMode::Downgrade},     {"v0.1.7", InstallMode::Reinstall},
      {"0.1.7-beta", InstallMode::Reinstall},  {"0.1.6+build.5", InstallMode::Upgrade}, {"abc", InstallMode::Reinstall},
      {"", InstallMode::Reinstall},            {"1..2", InstallMode::Reinstall},    {"1.2.3.4.5", InstallMode::Reinstall},
      {"0.1.7.", InstallMode::Reinstall},      {"0.0.9.9", InstallMode::Upgrade},   {" 0.1.7\n", InstallMode::Reinstall},
  };
  for (const auto& [installed, mode] : cases) {
    EXPECT_EQ(install_mode(installed, "0.1.7"), mode) << installed.value_or("(none)");
  }
}

TEST(InstallModeTest, VersionGrammar) {
  const std::pair<const char*, std::optional<Version>> cases[] = {
      {"  v1.2 ", Version{1, 2, 0, 0}},
      {"\u00a0vv3\u3000", Version{3, 0, 0, 0}},
      {"1.2.3.4", Version{1, 2, 3, 4}},
      {"18446744073709551615", Version{18446744073709551615ull, 0, 0, 0}},
      {"18446744073709551616", std::nullopt},
      {"V1.2", std::nullopt},
      {"1.-2", std::nullopt},
      {"2-rc.1", Version{2, 0, 0, 0}},
      {"1.", std::nullopt},
      {".1", std::nullopt},
      {"1.a", std::nullopt},
      {"+1", std::nullopt},
      {"1.2.3.4.", std::nullopt},
  };
  for (const auto& [text, version] : cases) EXPECT_EQ(parse_version(text), version) << text;
}

}  // namespace
}  // namespace zanvel::installer
