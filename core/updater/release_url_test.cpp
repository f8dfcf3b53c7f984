#include "core/updater/release_url.h"

#include <gtest/gtest.h>

namespace zanvel::updater {
namespace {

TEST(ReleaseUrl, AcceptsHttpsAndLoopbackHttpOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"https://releases.example", true},     {"  https://releases.example/x/ ", true},
      {"http://127.0.0.1:8080", true},        {"http://localhost/updates/", true},
      {"http://[::1]:9/", true},              {"http://[::2]/", false},
      {"http://releases.example/", false},    {"https://user@releases.example/", false},
      {"https://:pw@releases.example/", false}, {"https://releases.example/?q=1", false},
      {"https://releases.example/#f", false}, {"mailto:a@b", false},
      {"https:releases.example", false},      {"ftp://releases.example/", false},
      {"not a url", false},                   {"https:///path", false},
  };
  for (auto [text, ok] : cases) {
    auto parsed = parse_release_url(text);
    EXPECT_EQ(parsed.has_value(), ok) << text;
    if (!parsed) {
      EXPECT_EQ(parsed.error().message(), "invalid update URL '" + std::string(text) + "'");
    }
  }
}

TEST(ReleaseUrl, ManifestAndSignatureSitInTheOsFolder) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://r.example", "https://r.example/releases/windows/latest.json"},
      {"https://r.example/", "https://r.example/releases/windows/latest.json"},
      {"https://r.example///", "https://r.example/releases/windows/latest.json"},
      {"https://r.example/updates//", "https://r.example/updates/releases/windows/latest.json"},
      {"http://127.0.0.1:81/u", "http://127.0.0.1:81/u/releases/windows/latest.json"},
  };
  for (auto [base, manifest] : cases) {
    auto config = UpdaterConfig::make(base, TargetOs::windows, TargetArch::x86_64, "");
    ASSERT_TRUE(config) << base;
    EXPECT_EQ(manifest_url(*config)->buffer(), manifest) << base;
    EXPECT_EQ(signature_url(*config)->buffer(), std::string(manifest) + ".sig") << base;
  }
  auto linux_config = UpdaterConfig::make("https://r.example", TargetOs::linux, TargetArch::x86_64, "");
  EXPECT_EQ(release_dir_url(*linux_config).buffer(), "https://r.example/releases/linux/");
  EXPECT_EQ(linux_config->max_download_bytes, 268'435'456u);
  EXPECT_EQ(linux_config->expected_publisher.size(), 12u);
  EXPECT_EQ(UpdaterConfig::make(" http://example.org ", TargetOs::linux, TargetArch::x86_64, "").error().message(),
            "invalid update URL ' http://example.org '");
}

}  // namespace
}  // namespace zanvel::updater
