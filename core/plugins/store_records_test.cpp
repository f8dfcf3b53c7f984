#include "core/plugins/store_records.h"

#include <gtest/gtest.h>

namespace zanvel::plugins {
namespace {

constexpr std::string_view kMinimal =
    R"({"id":"echo","name":"Echo","author":"A","summary":"S","version":"1.0.0","url":"u","sha256":"h","tools":["echo_say"]})";

Listing minimal_listing() {
  Listing listing;
  listing.id = "echo";
  listing.name = "Echo";
  listing.author = "A";
  listing.summary = "S";
  listing.version = "1.0.0";
  listing.url = "u";
  listing.sha256 = "h";
  listing.tools = {"echo_say"};
  return listing;
}

std::string listing_text(std::string_view extra) {
  std::string text(kMinimal);
  text.pop_back();
  return text + std::string(extra) + "}";
}

TEST(StoreRecordsRead, RefusalsNameTheFirstProblemWithItsPlace) {
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {R"({"extensions":[{"id":"e","name":"n","author":"a","summary":"s","version":"1","url":"u","sha256":"h"}]})",
       "missing field `tools` at line 1 column 100"},
      {R"({"extensions":[{"name":"n","author":"a"}]})", "missing field `id` at line 1 column 40"},
      {R"({"extensions":[{"id":"e","name":"n","author":"a","summary":"s","version":"1","url":"u","SHA256":"h","tools":[]}]})",
       "missing field `sha256` at line 1 column 111"},
      {R"({"extensions":[{"id":"e","id":"f"}]})", "duplicate field `id` at line 1 column 29"},
      {R"({"extensions":[{"id":"e","name":"n","author":"a","summary":"s","version":"1","url":"u","sha256":"h","tools":"x"}]})",
       "invalid type: string \"x\", expected a sequence at line 1 column 111"},
      {R"({"extensions":[{"id":null}]})", "invalid type: null, expected a string at line 1 column 25"},
      {R"({"extensions":["echo"]})", "invalid type: string \"echo\", expected struct Listing at line 1 column 21"},
      {R"({"extensions":[["e","n","a","s","v","u","h"]]})",
       "invalid length 7, expected struct Listing with 17 elements at line 1 column 44"},
      {R"({"extensions":[["e","n","a","s","v","u","h",[],null,null,null,null,null,null,null,null,null,1]]})",
       "trailing characters at line 1 column 92"},
      {R"({"extensions":[{"id":"e","name":"n","author":"a","summary":"s","version":"1","url":"u","sha256":"h","tools":[],"downloads":{"linux-x86_64":{"url":"x"}}}]})",
       "missing field `sha256` at line 1 column 150"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = json::read_record<StoreIndex>(c.text);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), c.error);
  }
}

TEST(StoreRecordsRead, OptionalFieldsAbsentNullOrPresent) {
  const auto plain = json::read_record<Listing>(kMinimal);
  ASSERT_TRUE(plain.has_value()) << plain.error().to_string();
  EXPECT_EQ(*plain, minimal_listing());

  const auto nulls = json::read_record<Listing>(listing_text(R"(,"tick":null,"uses":null,"homepage":{"x":[1,2]})"));
  ASSERT_TRUE(nulls.has_value()) << nulls.error().to_string();
  EXPECT_FALSE(nulls->tick.has_value());
  EXPECT_FALSE(nulls->uses.has_value());
  EXPECT_EQ(json::write_record(*nulls), kMinimal);

  const auto set = json::read_record<Listing>(listing_text(R"(,"tick":false,"uses":["screen","screen"],"downloads":{})"));
  ASSERT_TRUE(set.has_value()) << set.error().to_string();
  EXPECT_EQ(set->tick, std::optional<bool>(false));
  EXPECT_EQ(set->uses, (std::optional<std::vector<std::string>>{{"screen", "screen"}}));
  ASSERT_TRUE(set->downloads.has_value());
  EXPECT_TRUE(set->downloads->empty());
  EXPECT_EQ(json::write_record(*set), listing_text(R"(,"tick":false,"uses":["screen","screen"],"downloads":{})"));
}

TEST(StoreRecordsRead, PositionalFormFromTextAndFromParsedValue) {
  const std::string eight = R"(["echo","Echo","A","S","1.0.0","u","h",[]])";
  Listing expected = minimal_listing();
  expected.tools.clear();
  const auto from_text = json::read_record<Listing>(eight);
  ASSERT_TRUE(from_text.has_value()) << from_text.error().to_string();
  EXPECT_EQ(*from_text, expected);
  const auto from_value = json::read_record<Listing>(nlohmann::json::parse(eight));
  ASSERT_TRUE(from_value.has_value()) << from_value.error().to_string();
  EXPECT_EQ(*from_value, expected);

  const auto nine = json::read_record<Listing>(nlohmann::json::parse(R"(["e","n","a","s","v","u","h",[],"say it"])"));
  ASSERT_TRUE(nine.has_value());
  EXPECT_EQ(nine->instructions, std::optional<std::string>("say it"));
  EXPECT_FALSE(nine->tick.has_value());

  struct Case {
    std::string text;
    std::string error;
  };
  const Case refused[] = {
      {R"(["e","n","a","s","v","u","h"])", "invalid length 7, expected struct Listing with 17 elements"},
      {R"(["e","n","a","s","v","u","h",[],null,null,null,null,null,null,null,null,null,1])",
       "invalid length 18, expected fewer elements in array"},
      {R"(5)", "invalid type: integer `5`, expected struct Listing"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.text);
    const auto read = json::read_record<Listing>(nlohmann::json::parse(c.text));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().to_string(), c.error);
  }
}

TEST(StoreRecordsRead, OtherRecordsAndTheirArrayForms) {
  const auto installed = json::read_record<InstalledPlugin>(R"({"listing":)" + std::string(kMinimal) + "}");
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().message, "missing field `enabled`");

  const auto short_download = json::read_record<PlatformDownload>(R"(["x"])");
  ASSERT_FALSE(short_download.has_value());
  EXPECT_EQ(short_download.error().message, "invalid length 1, expected struct PlatformDownload with 3 elements");
  const auto short_entry = json::read_record<InstalledPlugin>(nlohmann::json::parse(R"([{}])"));
  ASSERT_FALSE(short_entry.has_value());
  EXPECT_EQ(short_entry.error().message, "invalid length 1, expected struct InstalledPlugin with 2 elements");
  const auto empty_index = json::read_record<StoreIndex>(R"([])");
  ASSERT_FALSE(empty_index.has_value());
  EXPECT_EQ(empty_index.error().message, "invalid length 0, expected struct StoreIndex with 1 element");

  const auto download = json::read_record<PlatformDownload>(R"(["x","h"])");
  ASSERT_TRUE(download.has_value());
  EXPECT_EQ(*download, (PlatformDownload{"x", "h", std::nullopt}));
}

TEST(StoreRecordsWrite, KeyOrderOmissionAndPrettyLayout) {
  Listing listing = minimal_listing();
  listing.tick = true;
  listing.plugin_sha256 = "p\"q";
  listing.downloads = DownloadMap{{"windows-x86_64", {"w", "1", std::nullopt}}, {"macos-arm64", {"m", "2", "m.sig"}}};
  const std::string compact = json::write_record(listing);
  EXPECT_EQ(compact, listing_text(R"(,"tick":true,"pluginSha256":"p\"q","downloads":{"macos-arm64":{"url":"m","sha256":"2","sigUrl":"m.sig"},"windows-x86_64":{"url":"w","sha256":"1"}})"));
  const auto reread = json::read_record<Listing>(compact);
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(*reread, listing);

  const InstalledPlugin entry{minimal_listing(), true};
  EXPECT_EQ(write_pretty_record(entry),
            "{\n  \"listing\": {\n    \"id\": \"echo\",\n    \"name\": \"Echo\",\n    \"author\": \"A\",\n"
            "    \"summary\": \"S\",\n    \"version\": \"1.0.0\",\n    \"url\": \"u\",\n    \"sha256\": \"h\",\n"
            "    \"tools\": [\n      \"echo_say\"\n    ]\n  },\n  \"enabled\": true\n}");
  EXPECT_EQ(json::write_record(StoreIndex{{minimal_listing()}}), "{\"extensions\":[" + std::string(kMinimal) + "]}");
}

TEST(StorePlatformDownloads, MapsFallbacksAndRefusals) {
  Listing mac_only = minimal_listing();
  EXPECT_EQ(store::download_for_platform(mac_only, StorePlatform::MacosX86_64).value(),
            (PlatformDownload{"u", "h", std::nullopt}));
  const auto linux_fallback = store::download_for_platform(mac_only, StorePlatform::LinuxX86_64);
  ASSERT_FALSE(linux_fallback.has_value());
  EXPECT_EQ(linux_fallback.error().to_string(), "echo has no download for this system (linux-x86_64)");
  EXPECT_FALSE(store::download_for_platform(mac_only, StorePlatform::WindowsX86_64).has_value());

  Listing mapped = minimal_listing();
  mapped.downloads = DownloadMap{};
  EXPECT_FALSE(store::download_for_platform(mapped, StorePlatform::MacosArm64).has_value());
  (*mapped.downloads)["linux-x86_64"] = {"l", "3", "l.sig"};
  EXPECT_EQ(store::download_for_platform(mapped, StorePlatform::LinuxX86_64).value(), (PlatformDownload{"l", "3", "l.sig"}));
  EXPECT_FALSE(store::download_for_platform(mapped, StorePlatform::LinuxArm64).has_value());

  Listing app = minimal_listing();
  EXPECT_EQ(store::plugin_download_for_platform(app, StorePlatform::LinuxX86_64).value(), std::nullopt);
  app.plugin = "p";
  EXPECT_EQ(store::plugin_download_for_platform(app, StorePlatform::MacosArm64).value(),
            std::optional<PlatformDownload>(PlatformDownload{"p", "", std::nullopt}));
  const auto refused = store::plugin_download_for_platform(app, StorePlatform::LinuxX86_64);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().kind, PluginErrorKind::UnsupportedPlatform);
  app.plugin_downloads = DownloadMap{{"linux-x86_64", {"pl", "4", std::nullopt}}};
  EXPECT_EQ(store::plugin_download_for_platform(app, StorePlatform::LinuxX86_64).value()->url, "pl");
  EXPECT_FALSE(store::plugin_download_for_platform(app, StorePlatform::MacosArm64).has_value());
}

TEST(StorePlatformKeys, KnownKeysRoundTripInOrder) {
  const char* keys[] = {"macos-arm64", "macos-x86_64", "linux-x86_64", "linux-arm64", "windows-x86_64", "windows-arm64"};
  for (int i = 0; i < 6; ++i) {
    const auto platform = platform_from_key(keys[i]);
    ASSERT_TRUE(platform.has_value());
    EXPECT_EQ(static_cast<int>(*platform), i);
    EXPECT_EQ(platform_key(*platform), keys[i]);
  }
  EXPECT_FALSE(platform_from_key("Linux-x86_64").has_value());
  EXPECT_EQ(platform_family(running_platform()), PlatformFamily::Linux);
}

}  // namespace
}  // namespace zanvel::plugins
