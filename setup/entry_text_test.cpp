// The installed desktop entries for awkward program paths: each validates and gives the path
// back as one argument.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include <glib.h>

#include "core/updater/desktop_entry.h"

#include <gtest/gtest.h>

extern char** environ;

namespace zanvel::installer {
namespace {

namespace fs = std::filesystem;

int validate(const fs::path& entry) {
  const std::string path = entry.string();
  char* argv[] = {const_cast<char*>("desktop-file-validate"), const_cast<char*>(path.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program of Exec as a launcher reads it: the string rule, then %% and the field codes, then
// the quoting.
std::string program_of(const std::string& entry_text) {
  GKeyFile* file = g_key_file_new();
  EXPECT_TRUE(g_key_file_load_from_data(file, entry_text.c_str(), entry_text.size(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  std::string line = exec ? exec : "";
  g_free(exec);
  g_key_file_free(file);
  std::string unpercented;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '%' && i + 1 < line.size()) {
      if (line[i + 1] == '%') unpercented += '%';
      ++i;
      continue;
    }
    unpercented += line[i];
  }
  gint argc = 0;
  gchar** argv = nullptr;
  EXPECT_TRUE(g_shell_parse_argv(unpercented.c_str(), &argc, &argv, nullptr)) << unpercented;
  std::string program = argc > 0 ? argv[0] : "";
  g_strfreev(argv);
  return program;
}

TEST(EntryTextTest, AwkwardProgramPathsValidateAndComeBackWhole) {
  const char* homes[] = {"/home/plain", "/home/with blank", "/home/quo\"te", "/home/dollar$HOME", "/home/100%",
                         "/home/Åse Ørn", "/home/back\\slash", "/home/tick`s", "/home/semi;colon"};
  const fs::path folder = fs::path(std::getenv("HOME")) / "entries";
  fs::create_directories(folder);
  for (const char* home : homes) {
    const fs::path program = fs::path(home) / ".local/bin/zanvel";
    auto application = updater::application_entry(program);
    auto autostart = updater::autostart_entry(program, updater::StartAtLogin::Off);
    ASSERT_TRUE(application && autostart) << home;
    for (const std::string& text : {*application, *autostart}) {
      const fs::path file = folder / "zanvel.desktop";
      std::ofstream(file, std::ios::trunc) << text;
      EXPECT_EQ(validate(file), 0) << home << "\n" << text;
      EXPECT_EQ(program_of(text), program.string()) << text;
    }
  }
  EXPECT_FALSE(updater::application_entry("/home/line\nend/zanvel"));
}

}  // namespace
}  // namespace zanvel::installer
