#include "core/updater/linux_install.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "core/updater/archive_fixture.h"
#include "core/updater/desktop_entry.h"
#include "core/util/test_scratch.h"

namespace zanvel::updater {
namespace {

namespace fs = std::filesystem;
using Kind = ArchiveMember::Kind;

const std::string kTop = "zanvel-0.2.0-linux-x86_64";

std::expected<std::string, UpdateError> linux_release_archive(const std::string& version, const std::string& arch,
                                                              const std::string& program,
                                                              const std::vector<std::string>& icon_sizes = {}) {
  const std::string top = "zanvel-" + version + "-linux-" + arch;
  std::vector<ArchiveMember> members = {{top + "/", Kind::Directory, "", 0755},
                                        {top + "/bin/zanvel", Kind::File, program, 0755}};
  for (const std::string& size : icon_sizes) {
    members.push_back({top + "/share/icons/hicolor/" + size + "/apps/zanvel.png", Kind::File, "png " + size, 0644});
  }
  return release_archive(members);
}

class LinuxInstall : public ::testing::Test {
 protected:
  LinuxInstallPaths paths() const {
    return {scratch_ / "home/.local/bin", scratch_ / "home/.local/share", scratch_ / "home/.config",
            scratch_ / "home/.local/state", StartAtLogin::On};
  }
  static StagedRelease staged(TargetOs os = TargetOs::linux, TargetArch arch = TargetArch::x86_64) {
    StagedRelease staged;
    staged.candidate.version.text = "0.2.0";
    staged.candidate.platform = {os, arch};
    return staged;
  }
  std::expected<LinuxInstallReport, UpdateError> install(const std::string& archive, TargetOs os = TargetOs::linux,
                                                          TargetArch arch = TargetArch::x86_64) {
    return install_linux_release(staged(os, arch), archive, paths());
  }
  std::expected<LinuxInstallReport, UpdateError> install(const std::vector<ArchiveMember>& members,
                                                          std::uint64_t limit = 536'870'912) {
    return install_linux_release(staged(), *release_archive(members), paths(), limit);
  }
  unsigned mode_of(const fs::path& path) const {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
  std::set<std::string> leftovers(const fs::path& folder) const {
    std::set<std::string> names;
    for (const auto& name : util::testing::names_in(folder)) {
      if (name.find(".zanvel-new.") != std::string::npos || name.find(".zanvel-bak.") != std::string::npos) {
        names.insert(name);
      }
    }
    return names;
  }

  util::testing::ScratchDir scratch_;
};

TEST_F(LinuxInstall, PlacesTheProgramEntriesAndManifest) {
  auto report = install(*linux_release_archive("0.2.0", "x86_64", "ELF program", {"32x32", "512x512"}));
  ASSERT_TRUE(report) << report.error().message();
  const fs::path bin = fs::canonical(paths().bin_dir) / "zanvel";
  EXPECT_EQ(report->bin_path, bin);
  EXPECT_EQ(util::testing::file_text(bin), "ELF program");
  EXPECT_EQ(mode_of(bin), 0755u);
  const fs::path application = paths().data_dir / "applications/zanvel.desktop";
  EXPECT_EQ(mode_of(application), 0644u);
  EXPECT_NE(util::testing::file_text(application).find("\nExec=" + bin.string() + " %u\n"), std::string::npos);
  EXPECT_NE(util::testing::file_text(application).find("\nStartupWMClass=zanvel\n"), std::string::npos);
  const std::string autostart = util::testing::file_text(paths().config_dir / "autostart/zanvel.desktop");
  EXPECT_NE(autostart.find("\nExec=" + bin.string() + "\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
  const fs::path manifest = paths().state_dir / "zanvel/install-manifest.txt";
  EXPECT_EQ(util::testing::file_text(manifest),
            bin.string() + "\n" + (paths().data_dir / "icons/hicolor/32x32/apps/zanvel.png").string() + "\n" +
                (paths().data_dir / "icons/hicolor/512x512/apps/zanvel.png").string() + "\n" + application.string() +
                "\n" + (paths().config_dir / "autostart/zanvel.desktop").string() + "\n" + manifest.string() + "\n");
  EXPECT_EQ(report->installed_files.size(), 6u);
  EXPECT_EQ(read_install_manifest(manifest), report->installed_files);
}

TEST_F(LinuxInstall, RefusesEntriesByTypePathRootAndSize) {
  struct Case {
    const char* label;
    std::vector<ArchiveMember> members;
    std::string message;
    std::uint64_t limit = 536'870'912;
  };
  const std::string program = kTop + "/bin/zanvel";
  const std::vector<Case> cases = {
      {"traversal", {{kTop + "/../x", Kind::File, "x"}}, "archive invalid: refusing traversal component in '" + kTop + "/../x'"},
      {"dot start", {{"./" + program, Kind::File, "x"}}, "archive invalid: refusing archive path './" + program + "'"},
      {"other top", {{"zanvel/bin/zanvel", Kind::File, "x"}},
       "archive invalid: archive entry 'zanvel/bin/zanvel' is outside expected root '" + kTop + "'"},
      {"symlink", {{kTop + "/bin/link", Kind::Symlink, "zanvel"}}, "archive invalid: refusing unsupported tar entry type Symlink"},
      {"hard link", {{program, Kind::File, "x"}, {kTop + "/bin/hard", Kind::HardLink, program}},
       "archive invalid: refusing unsupported tar entry type Link"},
      {"fifo", {{kTop + "/fifo", Kind::Fifo, ""}}, "archive invalid: refusing unsupported tar entry type Fifo"},
      {"empty program", {{program, Kind::File, ""}}, "archive invalid: archive bin/zanvel is empty"},
      {"program folder", {{program + "/", Kind::Directory, ""}}, "archive invalid: archive missing bin/zanvel"},
      {"at the limit", {{program, Kind::File, std::string(100, 'p')}}, "", 100},
      {"over the limit", {{program, Kind::File, std::string(101, 'p')}},
       "archive invalid: unpacked archive exceeds limit of 100 bytes", 100},
  };
  for (const Case& c : cases) {
    fs::remove_all(scratch_ / "home");
    auto report = install(c.members, c.limit);
    if (c.message.empty()) {
      EXPECT_TRUE(report) << c.label << ": " << report.error().message();
      continue;
    }
    ASSERT_FALSE(report) << c.label;
    EXPECT_EQ(report.error().message(), c.message) << c.label;
    EXPECT_FALSE(fs::exists(paths().bin_dir / "zanvel")) << c.label;
  }
  auto other_arch = install(*linux_release_archive("0.2.0", "x86_64", "p"), TargetOs::linux, TargetArch::aarch64);
  EXPECT_EQ(other_arch.error().message(),
            "archive invalid: archive entry '" + kTop + "/' is outside expected root 'zanvel-0.2.0-linux-aarch64'");
  fs::remove_all(scratch_ / "home");
  auto windows = install("x", TargetOs::windows);
  EXPECT_EQ(windows.error().message(), "install failed at " + (paths().bin_dir / "zanvel").string() +
                                           ": refusing non-Linux release 'windows-x86_64' for Linux install");
  EXPECT_FALSE(fs::exists(scratch_ / "home"));
}

TEST_F(LinuxInstall, AFolderAtAnyDestinationRestoresEveryFileAndLeavesNoTemporaries) {
  auto first = install(*linux_release_archive("0.2.0", "x86_64", "old"));
  ASSERT_TRUE(first);
  const auto destinations = first->installed_files;
  for (std::size_t position = 0; position < destinations.size(); ++position) {
    const fs::path blocked = destinations[position];
    fs::remove(blocked);
    fs::create_directories(blocked / "inside");
    auto second = install(*linux_release_archive("0.2.0", "x86_64", "new"));
    ASSERT_FALSE(second) << blocked;
    EXPECT_EQ(second.error().message(), "install failed at " + blocked.string() + ": destination path is a directory");
    for (std::size_t other = 0; other < destinations.size(); ++other) {
      if (other == position) continue;
      EXPECT_TRUE(fs::is_regular_file(destinations[other])) << blocked << " " << destinations[other];
      EXPECT_TRUE(leftovers(destinations[other].parent_path()).empty()) << destinations[other].parent_path();
    }
    EXPECT_EQ(util::testing::file_text(first->bin_path), position == 0 ? "" : "old");
    fs::remove_all(blocked);
    ASSERT_TRUE(install(*linux_release_archive("0.2.0", "x86_64", "old")));
  }
}

TEST_F(LinuxInstall, StaleFilesGoOnlyAsRegularFilesAtTheLayoutsNames) {
  ASSERT_TRUE(install(*linux_release_archive("0.2.0", "x86_64", "p", {"32x32", "128x128", "256x256"})));
  const fs::path icons = paths().data_dir / "icons/hicolor";
  const fs::path ssh = scratch_.write("home/.ssh/x", "secret");
  fs::create_directories(icons / "512x512/apps");
  fs::create_symlink(ssh, icons / "512x512/apps/zanvel.png");  // a link at a layout name stays
  fs::create_directories(icons / "128x128/apps/zanvel.png.d");
  const fs::path manifest = paths().state_dir / "zanvel/install-manifest.txt";
  std::ofstream(manifest, std::ios::app) << ssh.string() << "\n" << (icons / "512x512/apps/zanvel.png").string() << "\n";
  auto report = install(*linux_release_archive("0.2.0", "x86_64", "p", {"32x32"}));
  ASSERT_TRUE(report) << report.error().message();
  EXPECT_TRUE(fs::exists(icons / "32x32/apps/zanvel.png"));
  EXPECT_FALSE(fs::exists(icons / "128x128/apps/zanvel.png"));
  EXPECT_FALSE(fs::exists(icons / "256x256/apps/zanvel.png"));
  EXPECT_TRUE(fs::is_symlink(icons / "512x512/apps/zanvel.png"));
  EXPECT_EQ(util::testing::file_text(ssh), "secret");
}

TEST(DesktopEntry, ExecQuotesOnlyPathsWithReservedCharacters) {
  const std::pair<const char*, const char*> cases[] = {
      {"/home/a/.local/bin/zanvel", "/home/a/.local/bin/zanvel"},
      {"/home/a b/zanvel", "\"/home/a b/zanvel\""},
      {"/home/100%/zanvel", "/home/100%%/zanvel"},
      {"/home/$x/zanvel", "\"/home/\\\\$x/zanvel\""},
      {"/home/\"q\"/zanvel", "\"/home/\\\\\"q\\\\\"/zanvel\""},
      {"/home/b\\s/zanvel", "\"/home/b\\\\\\\\s/zanvel\""},
      {"/home/ünï/zanvel", "/home/ünï/zanvel"},
  };
  for (auto [path, exec] : cases) EXPECT_EQ(exec_argument(path).value_or("?"), exec) << path;
  EXPECT_EQ(exec_argument("/home/a\nb/zanvel").error(), "program path holds a line end");
  const auto hidden = autostart_entry("/b/zanvel", StartAtLogin::Off);
  EXPECT_TRUE(hidden->ends_with("X-GNOME-Autostart-enabled=true\nHidden=true\n"));
}

// What sits at the layout's names, and whatever an install left beside them.
class InstallFaults : public LinuxInstall {
 protected:
  using Snapshot = std::map<fs::path, std::string>;

  std::vector<fs::path> folders() const {
    std::vector<fs::path> found = {paths().bin_dir, paths().data_dir / "applications", paths().config_dir / "autostart",
                                   paths().state_dir / "zanvel"};
    for (const char* size : {"32x32", "128x128", "256x256", "512x512"}) {
      found.push_back(paths().data_dir / "icons/hicolor" / size / "apps");
    }
    return found;
  }
  Snapshot snapshot() const {
    Snapshot files;
    for (const fs::path& folder : folders()) {
      for (const std::string& name : util::testing::names_in(folder)) files[folder / name] = util::testing::file_text(folder / name);
    }
    return files;
  }
  bool no_extraction_folders() const {
    return util::testing::names_in(fs::temp_directory_path(), "zanvel-update-extract-").empty();
  }
  void install_old() {
    fs::remove_all(scratch_ / "home");
    ASSERT_TRUE(install(old_archive_));
  }
  // Installs the new release in a child process that the hook ends at once (as a kill would) at
  // step `kill_at`; true when the install ran to its end first.
  bool install_new_killed_at(int kill_at, int fail_place = 0) {
    int steps = 0;
    return install_new_killed_after([&](std::string_view) { return ++steps == kill_at; }, fail_place);
  }
  // The same, ended after the first step for which `kill_here` holds.
  bool install_new_killed_after(const std::function<bool(std::string_view)>& kill_here, int fail_place = 0) {
    const pid_t child = ::fork();
    if (child == 0) {
      int places = 0;
      auto hook = [&](std::string_view step) -> std::error_code {
        if (kill_here(step)) ::_exit(9);
        if (step == "place" && ++places == fail_place) return std::make_error_code(std::errc::io_error);
        return {};
      };
      auto report = install_linux_release(staged(), new_archive_, paths(), 536'870'912, hook);
      ::_exit(report || fail_place ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 1) << "the install failed before it was cut";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  std::string old_archive_ = *linux_release_archive("0.2.0", "x86_64", "old program", {"32x32", "128x128"});
  std::string new_archive_ = *linux_release_archive("0.2.0", "x86_64", "new program", {"32x32", "512x512"});
};

TEST_F(InstallFaults, AKillAfterAnyStepLeavesARunnableReleaseAndTheNextRunOneWholeReleaseAndNoLeftovers) {
  install_old();
  const Snapshot old_files = snapshot();
  ASSERT_TRUE(install(new_archive_));
  const Snapshot new_files = snapshot();
  ASSERT_NE(old_files, new_files);
  const fs::path program = fs::canonical(paths().bin_dir) / "zanvel";
  // Without a failure the install runs forward; with the third rename failing it runs its undo
  // from there, so a kill after that leaves the old release.
  for (int fail_place : {0, 3}) {
    int kill_at = 1;
    for (bool completed = false; !completed; ++kill_at) {
      install_old();
      completed = install_new_killed_at(kill_at, fail_place);
      const std::string running = util::testing::file_text(program);
      EXPECT_TRUE(running == "old program" || running == "new program") << kill_at << ": " << running;
      EXPECT_TRUE(fs::is_regular_file(paths().data_dir / "applications/zanvel.desktop")) << kill_at;
      ASSERT_TRUE(finish_interrupted_install(paths())) << kill_at;
      const Snapshot after = snapshot();
      EXPECT_TRUE(after == old_files || after == new_files) << fail_place << " " << kill_at;
      EXPECT_TRUE(no_extraction_folders());
    }
    EXPECT_GT(kill_at, 20) << "every step was cut";
    if (fail_place) {
      EXPECT_EQ(snapshot(), old_files);
    }
  }
  // The next install finishes what a cut one left, then installs.
  install_old();
  install_new_killed_at(12);
  ASSERT_TRUE(install(old_archive_));
  EXPECT_EQ(snapshot(), old_files);
}

TEST_F(InstallFaults, AFailingCallAtAnyStepLeavesTheOldReleaseAndNoLeftovers) {
  install_old();
  const Snapshot old_files = snapshot();
  int fail_at = 1;
  for (bool installed = false; !installed; ++fail_at) {
    install_old();
    int steps = 0;
    auto hook = [&](std::string_view) {
      return ++steps == fail_at ? std::make_error_code(std::errc::no_space_on_device) : std::error_code{};
    };
    auto report = install_linux_release(staged(), new_archive_, paths(), 536'870'912, hook);
    installed = report.has_value();
    if (installed) break;
    EXPECT_NE(report.error().message().find("No space left on device"), std::string::npos) << fail_at;
    EXPECT_EQ(snapshot(), old_files) << fail_at << ": " << report.error().message();
  }
  EXPECT_GT(fail_at, 10);
}

TEST_F(InstallFaults, ALinkToAFolderWhereAFileGoesIsRefusedAndKept) {
  install_old();
  const Snapshot old_files = snapshot();
  const fs::path entry = paths().data_dir / "applications/zanvel.desktop";
  const fs::path elsewhere = scratch_.folder("elsewhere");
  fs::remove(entry);
  fs::create_directory_symlink(elsewhere, entry);
  auto report = install(new_archive_);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), "install failed at " + entry.string() + ": destination path is a directory");
  EXPECT_TRUE(fs::is_symlink(entry));
  EXPECT_EQ(util::testing::file_text(fs::canonical(paths().bin_dir) / "zanvel"), "old program");
  EXPECT_TRUE(util::testing::names_in(elsewhere).empty());
  EXPECT_EQ(snapshot().size(), old_files.size());
}

TEST_F(InstallFaults, AJournalThatDoesNotReadIsKeptAsideAndTheInstallGoesOn) {
  install_old();
  const fs::path journal = install_journal_path(paths().state_dir);
  scratch_.write("home/.local/state/zanvel/install-journal.txt", "phase commit\nslot /etc/passwd\n");
  ASSERT_TRUE(install(new_archive_));
  EXPECT_FALSE(fs::exists(journal));
  const auto kept = util::testing::names_in(journal.parent_path(), "install-journal.txt.bad-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(util::testing::file_text(journal.parent_path() / *kept.begin()), "phase commit\nslot /etc/passwd\n");
  EXPECT_EQ(util::testing::file_text(fs::canonical(paths().bin_dir) / "zanvel"), "new program");
}

// Journals planted where the install keeps its own. The program's temporary and backup names as
// another process would make them.
class PlantedJournals : public InstallFaults {
 protected:
  void SetUp() override {
    install_old();
    old_files_ = snapshot();
    bin_ = fs::canonical(paths().bin_dir);
    victim_ = scratch_.write("outside/victim.txt", "victim");
  }
  fs::path journal() const { return install_journal_path(paths().state_dir); }
  fs::path temporary() const { return bin_ / ".zanvel.zanvel-new.77.0"; }
  fs::path backup() const { return bin_ / ".zanvel.zanvel-bak.77.0"; }
  static std::string slot(const fs::path& dest, const fs::path& temp, const fs::path& backup) {
    return "slot " + dest.string() + "\ntemp " + temp.string() + "\nbackup " + backup.string() + "\n";
  }
  static std::string journal_of(std::string_view phase, const std::string& body) {
    return "zanvel install journal\nphase " + std::string(phase) + "\n" + body;
  }
  static void plant(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  }
  // A commit that would put a planted program in place of the old one.
  std::string planted_program_commit() const {
    plant(temporary(), "planted program");
    return journal_of("commit", slot(bin_ / "zanvel", temporary(), backup()));
  }
  std::set<std::string> kept_copies() const {
    return util::testing::names_in(journal().parent_path(), "install-journal.txt.bad-");
  }

  Snapshot old_files_;
  fs::path bin_;
  fs::path victim_;
};

// Steps into `folder` for the scope, so that relative paths resolve there.
class InFolder {
 public:
  explicit InFolder(const fs::path& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~InFolder() { fs::current_path(before_); }

 private:
  fs::path before_;
};

TEST_F(PlantedJournals, OneNamingAnythingButTheLayoutOrNotTheUsersOwnIsKeptAsideUnobeyed) {
  struct Case {
    const char* label;
    std::function<std::string()> plant;  // the journal's text
    std::function<void()> own = [] {};   // after it is written
  };
  const fs::path program = bin_ / "zanvel";
  const fs::path bin_link = scratch_.path() / "outside/bin-link";
  fs::create_directory_symlink(bin_, bin_link);
  const std::vector<Case> cases = {
      {"a temporary outside the layout", [&] { return journal_of("prepare", slot(program, victim_, backup())); }},
      {"a destination outside the layout", [&] { return journal_of("undo", slot(victim_, temporary(), backup())); }},
      {"a stale file outside the layout", [&] { return journal_of("commit", "stale " + victim_.string() + "\n"); }},
      {"a relative temporary", [&] { return journal_of("prepare", slot(program, "victim.txt", backup())); }},
      {"a relative destination",
       [&] {
         return journal_of("undo", slot("victim.txt", ".victim.txt.zanvel-new.7.0", ".victim.txt.zanvel-bak.7.0"));
       }},
      {"a .. component",
       [&] { return journal_of("prepare", slot(program, bin_ / "../../../outside/victim.txt", backup())); }},
      {"a .. spelling of the program", [&] {
         plant(temporary(), "planted program");
         return journal_of("commit", slot(bin_ / "../bin/zanvel", bin_ / "../bin/.zanvel.zanvel-new.77.0", backup()));
       }},
      {"a link in the program's path", [&] {
         plant(temporary(), "planted program");
         return journal_of("commit", slot(bin_link / "zanvel", bin_link / ".zanvel.zanvel-new.77.0",
                                          bin_link / ".zanvel.zanvel-bak.77.0"));
       }},
      {"another slot's position", [&] {
         return journal_of("prepare", slot(program, bin_ / ".zanvel.zanvel-new.77.3", backup()));
       }},
      {"writable by others", [&] { return planted_program_commit(); },
       [&] { fs::permissions(journal(), fs::perms(0666)); }},
      {"writable by the group", [&] { return planted_program_commit(); },
       [&] { fs::permissions(journal(), fs::perms(0620)); }},
      {"owned by another user", [&] { return planted_program_commit(); },
       [&] { ASSERT_EQ(::chown(journal().c_str(), 65534, 65534), 0) << "needs root"; }},
  };
  const InFolder beside_victim(victim_.parent_path());
  for (const Case& c : cases) {
    if (std::string_view(c.label) == "owned by another user" && ::geteuid() != 0) continue;
    const std::string text = c.plant();
    plant(journal(), text);
    c.own();
    ASSERT_TRUE(finish_interrupted_install(paths())) << c.label;
    EXPECT_EQ(util::testing::file_text(victim_), "victim") << c.label;
    EXPECT_EQ(util::testing::file_text(program), "old program") << c.label;
    EXPECT_FALSE(fs::exists(journal())) << c.label;
    const auto kept = kept_copies();
    EXPECT_EQ(kept.size(), 1u) << c.label;
    for (const std::string& name : kept) {
      EXPECT_EQ(util::testing::file_text(journal().parent_path() / name), text) << c.label;
      fs::remove(journal().parent_path() / name);
    }
    // The next case starts from the old release and the victim, whatever this one did.
    fs::remove(temporary());
    if (!fs::exists(victim_)) scratch_.write("outside/victim.txt", "victim");
    if (util::testing::file_text(program) != "old program") install_old();
  }
  EXPECT_EQ(snapshot(), old_files_);
}

TEST_F(PlantedJournals, OneThatIsALinkIsRefusedAndStopsTheInstallThatWouldWriteOverIt) {
  const fs::path elsewhere = scratch_.write("home/elsewhere.txt", planted_program_commit());
  fs::create_symlink(elsewhere, journal());
  auto finished = finish_interrupted_install(paths());
  ASSERT_FALSE(finished);
  EXPECT_EQ(finished.error().message(),
            "install failed at " + journal().string() + ": refused install journal (a link) could not be kept aside");
  auto report = install(new_archive_);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message(), finished.error().message());
  EXPECT_TRUE(fs::is_symlink(journal()));
  EXPECT_EQ(util::testing::file_text(elsewhere), journal_of("commit", slot(bin_ / "zanvel", temporary(), backup())));
  EXPECT_EQ(util::testing::file_text(bin_ / "zanvel"), "old program");
}

TEST_F(PlantedJournals, ALayoutJournalOfAnotherProcessIsObeyed) {
  plant(temporary(), "new progr");
  plant(journal(), journal_of("prepare", slot(bin_ / "zanvel", temporary(), backup())));
  ASSERT_TRUE(finish_interrupted_install(paths()));
  EXPECT_FALSE(fs::exists(temporary()));
  EXPECT_FALSE(fs::exists(journal()));
  EXPECT_TRUE(kept_copies().empty());
  EXPECT_EQ(snapshot(), old_files_);
}

TEST_F(InstallFaults, ATemporaryGoneAfterTheCommitPointUndoesTheInstallAndIsReportedByTheNextStart) {
  install_old();
  const Snapshot old_files = snapshot();
  const fs::path victim = scratch_.write("victim.txt", "victim");
  const fs::path autostart = paths().config_dir / "autostart";
  const std::function<void(const fs::path&)> faults[] = {
      [](const fs::path& temporary) { fs::remove(temporary); },
      [&](const fs::path& temporary) {
        fs::remove(temporary);
        fs::create_symlink(victim, temporary);
      },
  };
  for (const auto& fault : faults) {
    install_old();
    int journals = 0;
    install_new_killed_after([&](std::string_view step) { return step == "write journal" && ++journals == 2; });
    const auto temporaries = util::testing::names_in(autostart, ".zanvel.desktop.zanvel-new.");
    ASSERT_EQ(temporaries.size(), 1u);
    const fs::path temporary = autostart / *temporaries.begin();
    fault(temporary);
    auto finished = finish_interrupted_install(paths());
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error().message(),
              "install failed at " + temporary.string() + ": the new file is missing or not a regular file");
    EXPECT_EQ(snapshot(), old_files);
    EXPECT_EQ(util::testing::file_text(victim), "victim");
    EXPECT_FALSE(fs::exists(install_journal_path(paths().state_dir)));
    EXPECT_TRUE(finish_interrupted_install(paths()));
  }
}

TEST_F(InstallFaults, EveryFolderOfATemporaryOrLinkIsFlushedBeforeTheCommitJournal) {
  install_old();
  std::vector<std::string> steps;
  auto hook = [&](std::string_view step) {
    steps.emplace_back(step);
    return std::error_code{};
  };
  ASSERT_TRUE(install_linux_release(staged(), new_archive_, paths(), 536'870'912, hook));
  const auto first_journal = std::find(steps.begin(), steps.end(), "write journal");
  const auto commit_journal = std::find(first_journal + 1, steps.end(), "write journal");
  ASSERT_NE(commit_journal, steps.end());
  const auto first_flush = std::find(steps.begin(), commit_journal, "flush folder");
  ASSERT_NE(first_flush, commit_journal) << "no folder flushed before the commit journal";
  // The program's, two icons', the menu entry's, the autostart entry's and the manifest's folders.
  EXPECT_EQ(std::count(first_flush, commit_journal, "flush folder"), 6);
  for (const char* made : {"unpack", "flush", "write", "keep"}) {
    EXPECT_EQ(std::find(first_flush, steps.end(), made), steps.end()) << made << " after the folders' flush";
  }
  EXPECT_EQ(std::find(steps.begin(), commit_journal, "place"), commit_journal);
}

TEST_F(InstallFaults, AnotherProcessesInstallRefusesRecoveryAndInstallsThatShareItsStateFolder) {
  install_old();
  int ready[2];
  int go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ready[0]);
    ::close(go[1]);
    // Halts once, with the commit journal written and the program already in place, until told to
    // go on; gone with the test.
    bool halted = false;
    auto hook = [&](std::string_view step) -> std::error_code {
      if (step != "place" || std::exchange(halted, true)) return {};
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(2);
      return {};
    };
    ::_exit(install_linux_release(staged(), new_archive_, paths(), 536'870'912, hook) ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(go[0]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  const std::string busy = "install failed at " + (paths().state_dir / "zanvel/install.lock").string() +
                           ": another Zanvel is installing or recovering an update";
  auto recovered = finish_interrupted_install(paths());
  EXPECT_EQ(recovered ? "recovered" : recovered.error().message(), busy);
  auto installed = install(old_archive_);
  EXPECT_EQ(installed ? "installed" : installed.error().message(), busy);
  EXPECT_TRUE(fs::exists(install_journal_path(paths().state_dir)));
  EXPECT_EQ(::write(go[1], &byte, 1), 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(go[1]);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(util::testing::file_text(fs::canonical(paths().bin_dir) / "zanvel"), "new program");
  EXPECT_FALSE(fs::exists(install_journal_path(paths().state_dir)));
  ASSERT_TRUE(install(old_archive_)) << "the lock went with its holder";
}

}  // namespace
}  // namespace zanvel::updater
