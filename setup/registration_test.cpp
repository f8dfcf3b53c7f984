#include "setup/registration.h"

#include <cstdlib>
#include <fstream>

#include "core/util/read_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

fs::path home_folder(const std::string& name) {
  const fs::path folder = fs::path(std::getenv("HOME")) / name;
  fs::create_directories(folder);
  return folder;
}

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }

std::string read_text(const fs::path& path) { return util::read_whole_file(path).value_or(""); }

TEST(RegistrationTest, EstimatedSizeRoundsUpToWholeKibibytes) {
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {
      {0, 1}, {1, 1}, {1024, 1}, {1025, 2}, {2048, 2}, {4294967295ull * 1024, 4294967295u},
      {4294967295ull * 1024 + 1, 4294967295u}, {UINT64_MAX, 4294967295u}};
  for (const auto& [bytes, kib] : cases) EXPECT_EQ(estimated_size_kib(bytes), kib) << bytes;
}

TEST(RegistrationTest, LaunchAtLoginReadsTheSettingAsTheStoreDoes) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"launchAtLogin": false})", false},
      {"{\n  \"launchAtLogin\" :\n false\n}", false},
      {R"({"launchAtLogin": 0})", false},
      {R"({"launchAtLogin": "false"})", false},
      {R"({"launchAtLogin": " No "})", false},
      {R"({"launchAtLogin": true})", true},
      {R"({"launchAtLogin": 1})", true},
      {R"({"launchAtLogin": 2})", true},
      {R"({"launchAtLogin": null})", true},
      {R"({"launchAtLogin": "maybe"})", true},
      {R"({"other": false})", true},
      {"{}", true},
      {"[false]", true},
      {"{\"launchAtLogin\": false", true},
      {"\xff\xfe", true},
      {R"({"nested": {"launchAtLogin": false}})", true},
  };
  const fs::path folder = home_folder("settings");
  for (const auto& [text, on] : cases) {
    write_text(folder / "settings.json", text);
    EXPECT_EQ(launch_at_login_setting(folder / "settings.json"), on) << text;
  }
  EXPECT_TRUE(launch_at_login_setting(folder / "missing.json"));
  EXPECT_TRUE(launch_at_login_setting(folder)) << "a folder in the file's place reads as on";
  EXPECT_TRUE(launch_at_login_setting(std::nullopt));
}

TEST(RegistrationTest, RecordValuesAndTheirReadBack) {
  InstallPaths paths;
  paths.install_dir = "/h/.local/lib/zanvel";
  paths.setup_copy = paths.install_dir / "zanvel-setup";
  paths.icons.back() = "/h/.local/share/icons/hicolor/512x512/apps/zanvel.png";
  InstallRecord record;
  record.registration = registration_record(paths, "0.1.7", 1025);
  record.created_folders = {"/h/.local", "/h/.local/lib"};
  record.created_mimeapps = true;
  EXPECT_EQ(record.registration.uninstall_string, "\"/h/.local/lib/zanvel/zanvel-setup\" /uninstall");
  EXPECT_EQ(record.registration.quiet_uninstall_string, "\"/h/.local/lib/zanvel/zanvel-setup\" /uninstall /S");
  EXPECT_EQ(record.registration.estimated_size, 2u);
  const fs::path file = home_folder("record") / "install.json";
  ASSERT_TRUE(write_install_record(file, record));
  const std::string text = read_text(file);
  for (const char* key : {"\"DisplayName\": \"Zanvel\"", "\"Publisher\": \"Norvagen AS\"", "\"NoModify\": 1", "\"NoRepair\": 1",
                          "\"EstimatedSize\": 2", "\"InstallLocation\": \"/h/.local/lib/zanvel\""}) {
    EXPECT_THAT(text, HasSubstr(key));
  }
  auto back = read_install_record(file);
  ASSERT_TRUE(back && *back);
  EXPECT_EQ((*back)->display_version, "0.1.7");
  EXPECT_EQ((*back)->created_folders, record.created_folders);
  EXPECT_TRUE((*back)->created_mimeapps);
}

TEST(RegistrationTest, RecordReadsThatFailOrNameNoVersion) {
  const fs::path folder = home_folder("records");
  EXPECT_TRUE(read_install_record(folder / "none.json").value() == std::nullopt);
  write_text(folder / "bad.json", "{broken");
  EXPECT_FALSE(read_install_record(folder / "bad.json"));
  write_text(folder / "number.json", R"({"DisplayVersion": 17, "CreatedFolders": ["relative", "/abs"]})");
  auto number = read_install_record(folder / "number.json");
  ASSERT_TRUE(number && *number);
  EXPECT_EQ((*number)->display_version, std::nullopt) << "a version that is not text reads as not installed";
  EXPECT_EQ((*number)->created_folders, std::vector<fs::path>{"/abs"}) << "relative folders are never removed";
}

TEST(RegistrationTest, SchemeDefaultKeepsOtherKeysAndGoesAgain) {
  const fs::path folder = home_folder("mime");
  const fs::path file = folder / "mimeapps.list";
  const std::string original =
      "# mine\n[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/zanvel=old.desktop\n\n"
      "[Added Associations]\nimage/png=gimp.desktop;\n";
  write_text(file, original);
  auto created = set_url_scheme(file);
  ASSERT_TRUE(created);
  EXPECT_FALSE(*created);
  std::string text = read_text(file);
  EXPECT_THAT(text, HasSubstr("x-scheme-handler/zanvel=zanvel.desktop"));
  EXPECT_THAT(text, HasSubstr("text/html=firefox.desktop"));
  EXPECT_THAT(text, HasSubstr("image/png=gimp.desktop;"));
  EXPECT_THAT(text, HasSubstr("# mine"));
  ASSERT_TRUE(remove_url_scheme(file, false));
  text = read_text(file);
  EXPECT_THAT(text, ::testing::Not(HasSubstr("zanvel")));
  EXPECT_THAT(text, HasSubstr("text/html=firefox.desktop"));

  // A file the install made goes when nothing else is in it.
  const fs::path made = folder / "made.list";
  ASSERT_EQ(set_url_scheme(made).value_or(false), true);
  ASSERT_TRUE(remove_url_scheme(made, true));
  EXPECT_FALSE(fs::exists(made));

  // Another handler chosen since stays.
  write_text(made, "[Default Applications]\nx-scheme-handler/zanvel=other.desktop\n");
  ASSERT_TRUE(remove_url_scheme(made, true));
  EXPECT_THAT(read_text(made), HasSubstr("other.desktop"));
}

TEST(RegistrationTest, AnUnreadableMimeListIsKeptAsItIs) {
  const fs::path file = home_folder("broken mime") / "mimeapps.list";
  const std::string broken = "this is [not a key file\n\xff";
  write_text(file, broken);
  auto set = set_url_scheme(file);
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error().exit_code(), 7);
  EXPECT_EQ(read_text(file), broken);
  EXPECT_FALSE(remove_url_scheme(file, true));
  EXPECT_EQ(read_text(file), broken);
}

}  // namespace
}  // namespace zanvel::installer
