// The real zanvel-setup, run as a process in scratch homes: every XDG home lies inside the
// scratch HOME, never the user's own.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "build_paths.h"
#include "core/util/read_file.h"
#include "setup/folder_tree_for_tests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using zanvel::installer::testing::tree_of;

struct Exit {
  int code = -1;
  std::string out;
  std::string err;
};

std::string read_text(const fs::path& path) {
  auto text = zanvel::util::read_whole_file(path);
  return text ? *text : std::string{};
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A scratch user: HOME (with a blank in its name) and its XDG homes.
class ScratchUser {
 public:
  explicit ScratchUser(const std::string& name = "user home") : home_(fs::path(std::getenv("HOME")) / name) {
    fs::create_directories(home_);
    environment_ = {{"PATH", "/usr/local/bin:/usr/bin:/bin"},
                    {"HOME", home_.string()},
                    {"XDG_DATA_HOME", (home_ / ".local/share").string()},
                    {"XDG_CONFIG_HOME", (home_ / ".config").string()},
                    {"XDG_STATE_HOME", (home_ / ".local/state").string()},
                    {"XDG_CACHE_HOME", (home_ / ".cache").string()},
                    {"XDG_DATA_DIRS", "/usr/local/share:/usr/share"},
                    {"XDG_CONFIG_DIRS", "/etc/xdg"},
                    {"LANG", "C.UTF-8"}};
  }

  const fs::path& home() const { return home_; }
  fs::path data() const { return home_ / ".local/share"; }
  fs::path config() const { return home_ / ".config"; }
  fs::path state() const { return home_ / ".local/state/zanvel"; }
  fs::path program() const { return home_ / ".local/bin/zanvel"; }
  fs::path setup_copy() const { return home_ / ".local/lib/zanvel/zanvel-setup"; }
  std::map<std::string, std::string>& environment() { return environment_; }

  Exit run(const fs::path& program, const std::vector<std::string>& args) const {
    std::vector<std::string> argv_text = {program.string()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<std::string> env_text;
    for (const auto& [name, value] : environment_) env_text.push_back(name + "=" + value);
    return spawn_and_wait(argv_text, env_text);
  }

  Exit setup(const std::vector<std::string>& args) const { return run(ZANVEL_SETUP, args); }

  // Every path under HOME, relative.
  std::set<std::string> files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) names.insert(fs::relative(entry.path(), home_).string());
    return names;
  }

 private:
  static Exit spawn_and_wait(const std::vector<std::string>& argv_text, const std::vector<std::string>& env_text) {
    char out_name[] = "/tmp/zanvel-setup-out.XXXXXX";
    char err_name[] = "/tmp/zanvel-setup-err.XXXXXX";
    const int out_fd = ::mkstemp(out_name);
    const int err_fd = ::mkstemp(err_name);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv, envp;
    for (const std::string& arg : argv_text) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : env_text) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    Exit exit;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      exit.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_fd);
    ::close(err_fd);
    exit.out = read_text(out_name);
    exit.err = read_text(err_name);
    ::unlink(out_name);
    ::unlink(err_name);
    return exit;
  }

  fs::path home_;
  std::map<std::string, std::string> environment_;
};

constexpr const char* kProgressLines =
    "[  5%] Verifying package integrity...\n"
    "[ 12%] Checking WebKitGTK Runtime...\n"
    "[ 60%] Preparing install folder...\n"
    "[ 70%] Copying Zanvel...\n"
    "[ 82%] Registering uninstaller...\n"
    "[ 90%] Writing shortcuts and startup...\n"
    "[100%] Zanvel is ready\n";

std::string summary_of(const Exit& exit) {
  const auto start = exit.out.find("Zanvel 0.1.7 installed");
  return start == std::string::npos ? std::string{} : exit.out.substr(start);
}

TEST(SetupRunTest, SilentInstallPrintsItsStepsAndSummaryAndPlacesTheLayout) {
  ScratchUser user;
  const Exit exit = user.setup({"/S"});
  ASSERT_EQ(exit.code, 0) << exit.err;
  EXPECT_EQ(exit.out.substr(0, std::string(kProgressLines).size()), kProgressLines);
  EXPECT_THAT(summary_of(exit), ::testing::MatchesRegex(
                                    "Zanvel 0\\.1\\.7 installed \\(Fresh, closed_running=false\\)\\. WebKitGTK already "
                                    "installed \\([0-9]+\\.[0-9]+\\.[0-9]+\\)\n"));
  EXPECT_EQ(exit.err, "");
  struct stat info {};
  ASSERT_EQ(::stat(user.program().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(read_text(user.program()), read_text(ZANVEL_SETUP_PAYLOAD));
  EXPECT_TRUE(fs::is_regular_file(user.setup_copy()));
  for (const fs::path& entry : {user.data() / "applications/zanvel.desktop", user.config() / "autostart/zanvel.desktop"}) {
    const Exit valid = user.run("desktop-file-validate", {entry.string()});
    EXPECT_EQ(valid.code, 0) << entry << "\n" << valid.out << valid.err;
  }
  const std::string manifest = read_text(user.state() / "install-manifest.txt");
  EXPECT_THAT(manifest, HasSubstr(user.program().string() + "\n"));
  EXPECT_THAT(manifest, Not(HasSubstr("zanvel-setup")));
  EXPECT_THAT(manifest, Not(HasSubstr("install.json")));
  EXPECT_FALSE(fs::exists(user.data() / "applications/mimeinfo.cache")) << "no cache is made";
}

TEST(SetupRunTest, AnExistingMimeCacheIsRefreshed) {
  ScratchUser user;
  const fs::path cache = user.data() / "applications/mimeinfo.cache";
  write_text(cache, "[MIME Cache]\n");
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  EXPECT_THAT(read_text(cache), HasSubstr("x-scheme-handler/zanvel=zanvel.desktop;"));
  ASSERT_EQ(user.setup({"/uninstall"}).code, 0);
  EXPECT_TRUE(fs::exists(cache));
  EXPECT_THAT(read_text(cache), Not(HasSubstr("zanvel")));
}

// Runs a program with arguments to its end; its exit code.
int run_tool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct timespec modified(const fs::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mtim;
}

TEST(SetupRunTest, AnExistingIconCacheIsRebuiltAndLeftNewerThanItsTheme) {
  ScratchUser user("icon cache");
  const fs::path theme = user.data() / "icons/hicolor";
  const fs::path cache = theme / "icon-theme.cache";
  fs::create_directories(theme / "48x48/apps");
  fs::copy_file(fs::path(ZANVEL_SETUP_PAYLOAD).parent_path() / "zanvel-32.png", theme / "48x48/apps/other-app.png");
  ASSERT_EQ(run_tool({"gtk-update-icon-cache", "--quiet", "--ignore-theme-index", theme.string()}), 0);
  ASSERT_THAT(read_text(cache), Not(HasSubstr("zanvel")));
  const std::set<std::string> before = user.files();

  ASSERT_EQ(user.setup({"/S"}).code, 0);
  EXPECT_THAT(read_text(cache), HasSubstr("zanvel"));
  EXPECT_THAT(read_text(cache), HasSubstr("other-app"));
  // GTK reads no cache whose folder changed after it.
  EXPECT_GE(modified(cache).tv_sec, modified(theme).tv_sec);

  ASSERT_EQ(user.run(user.setup_copy(), {"/uninstall"}).code, 0);
  EXPECT_THAT(read_text(cache), Not(HasSubstr("zanvel")));
  EXPECT_THAT(read_text(cache), HasSubstr("other-app"));
  EXPECT_GE(modified(cache).tv_sec, modified(theme).tv_sec);
  EXPECT_EQ(user.files(), before);
}

TEST(SetupRunTest, WithoutAnIconCacheTheThemeFolderTimeIsRenewed) {
  ScratchUser user("icon times");
  const fs::path theme = user.data() / "icons/hicolor";
  // With the size folders there before, placing and removing the icons alone would leave the
  // theme folder's time as it was.
  for (int size : {32, 128, 256, 512}) fs::create_directories(theme / (std::to_string(size) + "x" + std::to_string(size)) / "apps");
  const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  for (const char* step : {"/S", "/uninstall"}) {
    ASSERT_EQ(::utimensat(AT_FDCWD, theme.c_str(), long_ago, 0), 0);
    ASSERT_EQ(user.setup({step}).code, 0) << step;
    EXPECT_GT(modified(theme).tv_sec, 1000000000) << step;
    EXPECT_FALSE(fs::exists(theme / "icon-theme.cache")) << step << ": no cache is made";
  }
}

TEST(SetupRunTest, ModeFollowsTheRecordedVersion) {
  const std::pair<const char*, const char*> cases[] = {
      {nullptr, "Fresh"}, {"0.1.7", "Reinstall"}, {"0.1.6", "Upgrade"}, {"0.1.10", "Downgrade"}, {"garbage", "Reinstall"}};
  for (const auto& [version, mode] : cases) {
    ScratchUser user(std::string("user ") + (version ? version : "none"));
    if (version) write_text(user.state() / "install.json", std::string(R"({"DisplayVersion": ")") + version + "\"}");
    const Exit exit = user.setup({"/S"});
    ASSERT_EQ(exit.code, 0) << exit.err;
    EXPECT_THAT(summary_of(exit), HasSubstr(std::string("(") + mode + ", closed_running=false)")) << (version ? version : "none");
    EXPECT_THAT(read_text(user.state() / "install.json"), HasSubstr(R"("DisplayVersion": "0.1.7")"));
  }
}

TEST(SetupRunTest, TheInstalledCopyRepairsAMissingProgram) {
  ScratchUser user;
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  fs::remove(user.program());
  const Exit exit = user.run(user.setup_copy(), {"/S"});
  ASSERT_EQ(exit.code, 0) << exit.err;
  EXPECT_THAT(summary_of(exit), HasSubstr("(Reinstall, closed_running=false)"));
  EXPECT_EQ(read_text(user.program()), read_text(ZANVEL_SETUP_PAYLOAD));
  EXPECT_TRUE(fs::is_regular_file(user.setup_copy()));
}

TEST(SetupRunTest, LinksGoToTheMenuEntry) {
  // xdg-mime's own reading of Exec takes its first word, so this home has no blank.
  ScratchUser user("plain");
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  const Exit query = user.run("xdg-mime", {"query", "default", "x-scheme-handler/zanvel"});
  EXPECT_EQ(query.out, "zanvel.desktop\n") << query.err;
}

TEST(SetupRunTest, TheMenuEntryPassesALinkAsOneArgument) {
  ScratchUser user;
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  // The installed program's place takes a recorder that writes its arguments into a pipe.
  const fs::path pipe = user.home() / "arguments pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  write_text(user.program(), "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$HOME/arguments pipe\"\n");
  fs::permissions(user.program(), fs::perms(0755));
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::string link = "zanvel://chat?text=hello%20there";
  const Exit launched = user.run("gio", {"launch", (user.data() / "applications/zanvel.desktop").string(), link});
  ASSERT_EQ(launched.code, 0) << launched.err;
  std::string received;
  pollfd watch{reader, POLLIN, 0};
  while (::poll(&watch, 1, 10000) > 0) {
    char chunk[256];
    const ssize_t got = ::read(reader, chunk, sizeof chunk);
    if (got <= 0) break;
    received.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(reader);
  EXPECT_EQ(received, "[" + link + "]");
}

TEST(SetupRunTest, TheIconThemeFindsTheProductMarkAtEachSize) {
  ScratchUser user("icons");
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  // The theme reads the data homes of this process, set before GLib first looks at them.
  ::setenv("XDG_DATA_HOME", user.data().c_str(), 1);
  GtkIconTheme* theme = gtk_icon_theme_new();
  for (int size : {32, 128, 256, 512}) {
    GtkIconInfo* info = gtk_icon_theme_lookup_icon(theme, "zanvel", size, GTK_ICON_LOOKUP_FORCE_SIZE);
    ASSERT_NE(info, nullptr) << size;
    const std::string file = gtk_icon_info_get_filename(info);
    EXPECT_EQ(file, (user.data() / "icons/hicolor" / (std::to_string(size) + "x" + std::to_string(size)) / "apps/zanvel.png").string());
    g_object_unref(info);
  }
  g_object_unref(theme);
}

TEST(SetupRunTest, TheAutostartEntryFollowsTheSetting) {
  struct Case {
    const char* name;
    const char* settings;  // settings.json, or none
    bool through_zanvel_home;
    bool hidden;
  };
  const Case cases[] = {
      {"no settings", nullptr, false, false},
      {"on", R"({"launchAtLogin": true})", false, false},
      {"off", R"({"launchAtLogin": false})", false, true},
      {"off as 0", R"({"launchAtLogin": 0})", false, true},
      {"off as text", R"({"launchAtLogin": "false"})", false, true},
      {"unreadable", "{not json", false, false},
      {"off via ZANVEL_HOME", R"({"launchAtLogin": false})", true, true},
  };
  for (const Case& c : cases) {
    ScratchUser user(c.name);
    const fs::path folder = c.through_zanvel_home ? user.home() / "elsewhere" : user.data() / "Zanvel";
    if (c.through_zanvel_home) user.environment()["ZANVEL_HOME"] = folder.string();
    if (c.settings) write_text(folder / "settings.json", c.settings);
    ASSERT_EQ(user.setup({"/S"}).code, 0) << c.name;
    const std::string entry = read_text(user.config() / "autostart/zanvel.desktop");
    EXPECT_THAT(entry, HasSubstr(user.program().string())) << c.name;
    EXPECT_EQ(entry.find("Hidden=true") != std::string::npos, c.hidden) << c.name;
    if (!c.settings) {
      EXPECT_FALSE(fs::exists(folder)) << "the data folder is not made: " << c.name;
    }
  }
}

// A stand-in of the installed program: a copy of sleep at its path.
pid_t start_stand_in(const fs::path& program, bool ignore_term) {
  fs::create_directories(program.parent_path());
  fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t ignored;
  sigemptyset(&ignored);
  if (!ignore_term) {
    sigaddset(&ignored, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &ignored);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }
  const std::string path = program.string();
  char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("600"), nullptr};
  if (ignore_term) ::signal(SIGTERM, SIG_IGN);
  pid_t pid = 0;
  posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, environ);
  if (ignore_term) ::signal(SIGTERM, SIG_DFL);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

int reap(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST(SetupRunTest, CopiesOfTheInstalledProgramAreClosedAndOthersKept) {
  ScratchUser user;
  const pid_t polite = start_stand_in(user.program(), false);
  const fs::path other = user.home() / "elsewhere/zanvel";
  const pid_t stranger = start_stand_in(other, false);
  // The second copy at the installed path runs the same file.
  const pid_t stubborn = [&] {
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    const std::string path = user.program().string();
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("600"), nullptr};
    ::signal(SIGTERM, SIG_IGN);
    pid_t pid = 0;
    posix_spawn(&pid, path.c_str(), nullptr, &attributes, argv, environ);
    ::signal(SIGTERM, SIG_DFL);
    posix_spawnattr_destroy(&attributes);
    return pid;
  }();
  const Exit exit = user.setup({"/S"});
  ASSERT_EQ(exit.code, 0) << exit.err;
  EXPECT_THAT(exit.out, HasSubstr("[ 50%] Closing running Zanvel...\n"));
  EXPECT_THAT(summary_of(exit), HasSubstr("closed_running=true"));
  EXPECT_EQ(reap(polite), SIGTERM);
  EXPECT_EQ(reap(stubborn), SIGKILL);
  EXPECT_EQ(::waitpid(stranger, nullptr, WNOHANG), 0) << "a same-named program elsewhere keeps running";
  ::kill(stranger, SIGKILL);
  reap(stranger);
}

TEST(SetupRunTest, UninstallLeavesTheHomeAsItWasAndKeepsOtherMimeKeys) {
  ScratchUser user;
  const std::string mimeapps = "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nimage/png=gimp.desktop;\n";
  write_text(user.config() / "mimeapps.list", mimeapps);
  write_text(user.data() / "Zanvel/settings.json", "{}");
  fs::create_directories(user.home() / "Desktop");
  const std::set<std::string> before = user.files();
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  EXPECT_THAT(read_text(user.config() / "mimeapps.list"), HasSubstr("x-scheme-handler/zanvel=zanvel.desktop"));
  // The assistant's desktop shortcut, a copy of the menu entry, goes too.
  fs::copy_file(user.data() / "applications/zanvel.desktop", user.home() / "Desktop/zanvel.desktop");
  const Exit exit = user.run(user.setup_copy(), {"/uninstall"});
  ASSERT_EQ(exit.code, 0) << exit.err;
  EXPECT_EQ(exit.out, "Zanvel uninstalled.\n");
  EXPECT_EQ(user.files(), before);
  const std::string left = read_text(user.config() / "mimeapps.list");
  EXPECT_THAT(left, HasSubstr("text/html=firefox.desktop"));
  EXPECT_THAT(left, HasSubstr("image/png=gimp.desktop;"));
  EXPECT_THAT(left, Not(HasSubstr("zanvel")));
  // Nothing installed: a second uninstall succeeds and changes nothing.
  EXPECT_EQ(user.setup({"/uninstall"}).code, 0);
  EXPECT_EQ(user.files(), before);
}

TEST(SetupRunTest, UninstallKeepsFilesTheManifestNamesOutsideTheLayout) {
  ScratchUser user;
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  const fs::path planted = user.home() / ".ssh/id";
  write_text(planted, "key");
  std::ofstream(user.state() / "install-manifest.txt", std::ios::app) << planted.string() << "\n"
                                                                       << (user.data() / "applications/../../x").string() << "\n";
  ASSERT_EQ(user.setup({"/uninstall"}).code, 0);
  EXPECT_TRUE(fs::exists(planted));
  EXPECT_FALSE(fs::exists(user.program()));
}

TEST(SetupRunTest, PurgeRemovesTheDataFolder) {
  ScratchUser user("purged");
  write_text(user.data() / "Zanvel/settings.json", "{}");
  ASSERT_EQ(user.setup({"/S"}).code, 0);
  const Exit exit = user.setup({"/uninstall", "/purge-data"});
  ASSERT_EQ(exit.code, 0) << exit.err;
  EXPECT_EQ(exit.out, "Zanvel uninstalled.\nRemoved the data folder " + (user.data() / "Zanvel").string() + "\n");
  EXPECT_FALSE(fs::exists(user.data() / "Zanvel"));
  const Exit again = user.setup({"/uninstall", "/purge-data"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "Zanvel uninstalled.\nRemoved nothing: there is no data folder " + (user.data() / "Zanvel").string() + "\n");
}

TEST(SetupRunTest, PurgeRefusesFoldersThatAreNotZanvelsAndRemovesNothing) {
  struct Case {
    const char* name;
    const char* data_dir;  // ZANVEL_HOME under the user's HOME, as set
    std::string reason;
  };
  const Case cases[] = {
      {"purge home", ".", "it is the home folder"},
      {"purge above home", "..", "it holds the home folder "},
      {"purge data home", ".local/share", "it is the XDG data folder"},
      {"purge config home", ".config", "it is the XDG config folder"},
      {"purge link", "link to data", "it is a link"},
      {"purge link dot", "link to data/.", "it is a link"},
      {"purge link back", "link to data/memory/..", "it is a link"},
      {"purge no log", "projects", "it holds no zanvel.log, so it is not Zanvel's data folder"},
      {"purge empty purge folder", "emptied", "it holds no zanvel.log, so it is not Zanvel's data folder"},
  };
  for (const Case& c : cases) {
    ScratchUser user(c.name);
    const fs::path above = user.home().parent_path();
    // Another user's folder beside this HOME, another program's data, Zanvel's own files in each.
    write_text(above / (std::string(c.name) + " neighbour/letter.txt"), "theirs");
    for (const fs::path& folder : {above, user.home(), user.data(), user.config(), user.home() / "data"}) {
      write_text(folder / "zanvel.log", "log");
      write_text(folder / "settings.json", "{}");
    }
    write_text(user.data() / "other-program/state.db", "theirs");
    write_text(user.home() / "data/memory/core.md", "own");
    write_text(user.home() / "projects/settings.json", "{}");
    write_text(user.home() / "emptied/settings.json", "{}");
    fs::create_directories(user.home() / "emptied/.zanvel-purge-1");
    fs::create_symlink(user.home() / "data", user.home() / "link to data");
    ASSERT_EQ(user.setup({"/S"}).code, 0) << c.name;
    user.environment()["ZANVEL_HOME"] = (user.home() / c.data_dir).string();
    // Named by its text: "." dropped, ".." taking off the name before it.
    const fs::path named = (user.home() / c.data_dir).lexically_normal();
    const fs::path data_dir = named.has_filename() ? named : named.parent_path();
    const auto before = tree_of(above);

    const Exit exit = user.setup({"/uninstall", "/purge-data"});
    EXPECT_EQ(exit.code, 6) << c.name;
    EXPECT_EQ(exit.out, "") << c.name;
    EXPECT_THAT(exit.err, ::testing::StartsWith("Zanvel uninstall failed: file operation failed: remove data dir: refused " +
                                                data_dir.string() + ": " + c.reason))
        << c.name;
    EXPECT_THAT(exit.err, ::testing::EndsWith("; nothing was removed\n")) << c.name;
    EXPECT_EQ(tree_of(above), before) << c.name << ": nothing is removed, the install neither";
  }
}

TEST(SetupRunTest, PurgeTakesOnlyZanvelsFilesNeverThroughALinkAndNamesWhatStays) {
  ScratchUser user("purge mixed");
  const fs::path data_dir = user.home() / "zanvel data";
  user.environment()["ZANVEL_HOME"] = data_dir.string();
  for (const char* own : {"zanvel.log", "settings.json", "chats/index.json", "memory/core.md", "pending/zanvel/pending.json"}) {
    write_text(data_dir / own, "own");
  }
  write_text(user.home() / "Documents/report.txt", "theirs");
  fs::create_symlink(user.home() / "Documents", data_dir / "meetings");
  fs::create_symlink(user.home() / "Documents/report.txt", data_dir / "chats/report");
  write_text(data_dir / "notes.txt", "theirs");
  fs::create_symlink(user.home() / "Documents", data_dir / "photos");
  // Named as the purge's folder, but not made by it.
  write_text(data_dir / ".zanvel-purge-7/Documents-copy/thesis-final.txt", "theirs");
  ASSERT_EQ(user.setup({"/S"}).code, 0);

  const Exit exit = user.setup({"/uninstall", "/purge-data"});
  ASSERT_EQ(exit.code, 0) << exit.err;
  EXPECT_EQ(exit.out, "Zanvel uninstalled.\nRemoved Zanvel's files from the data folder " + data_dir.string() +
                          "; kept what is not Zanvel's: .zanvel-purge-7, notes.txt, photos\n");
  EXPECT_EQ(tree_of(data_dir), (std::map<std::string, std::string>{{".zanvel-purge-7", "/"},
                                                                    {".zanvel-purge-7/Documents-copy", "/"},
                                                                    {".zanvel-purge-7/Documents-copy/thesis-final.txt", "theirs"},
                                                                    {"notes.txt", "theirs"},
                                                                    {"photos", "-> " + (user.home() / "Documents").string()}}));
  EXPECT_EQ(read_text(user.home() / "Documents/report.txt"), "theirs");
  EXPECT_FALSE(fs::exists(user.program()));
}

TEST(SetupRunTest, RefusedInstallsChangeNothing) {
  ScratchUser user;
  // A copy of the setup program with one payload byte changed.
  std::string image = read_text(ZANVEL_SETUP);
  const std::string payload_head = read_text(ZANVEL_SETUP_PAYLOAD).substr(0, 4096);
  const auto at = image.find(payload_head);
  ASSERT_NE(at, std::string::npos);
  image[at + 2048] = static_cast<char>(image[at + 2048] ^ 0x5a);
  const fs::path tampered = fs::path(std::getenv("HOME")) / "tampered-setup";
  write_text(tampered, image);
  fs::permissions(tampered, fs::perms(0755));

  const Exit bad_payload = user.run(tampered, {"/S"});
  EXPECT_EQ(bad_payload.code, 3);
  EXPECT_THAT(bad_payload.err, ::testing::MatchesRegex("Zanvel install failed: payload integrity check failed: expected "
                                                      "[0-9a-f]{64}, got [0-9a-f]{64}\n"));
  const Exit no_webkit = user.setup({"/S", "--qa-force-webview2-missing"});
  EXPECT_EQ(no_webkit.code, 5);
  EXPECT_EQ(no_webkit.err,
            "Zanvel install failed: WebKitGTK setup failed: libwebkit2gtk-4.1.so.0 was not found; install the package "
            "libwebkit2gtk-4.1-0\n");
  EXPECT_TRUE(user.files().empty());
}

TEST(SetupRunTest, CommandLineErrorsAndEnvironment) {
  ScratchUser user;
  const Exit bad = user.setup({"/S", "/silent"});
  EXPECT_EQ(bad.code, 2);
  EXPECT_EQ(bad.err, "zanvel-setup: unknown option: /silent\n");
  user.environment()["HOME"] = "relative/home";
  const Exit no_home = user.setup({"/S"});
  EXPECT_EQ(no_home.code, 6);
  EXPECT_THAT(no_home.err, HasSubstr("Zanvel install failed: could not read HOME environment variable\n"));
  EXPECT_TRUE(user.files().empty());
}

}  // namespace
