#include "core/plugins/app_stage.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/updater/archive_fixture.h"
#include "core/util/read_file.h"
#include "core/util/test_scratch.h"

namespace zanvel::plugins::app_stage {
namespace {

using Member = updater::ArchiveMember;
using Kind = updater::ArchiveMember::Kind;

Listing listing_of(std::string id, std::string version = "1.4.0") {
  Listing listing;
  listing.id = std::move(id);
  listing.version = std::move(version);
  listing.app = "Zanvel Chat.app";
  return listing;
}

Member file(std::string path, std::string data = "x", unsigned mode = 0644) {
  return {std::move(path), Kind::File, std::move(data), mode};
}
Member folder(std::string path, unsigned mode = 0755) { return {std::move(path), Kind::Directory, "", mode}; }
Member link(std::string path, std::string target) { return {std::move(path), Kind::Symlink, std::move(target), 0777}; }

unsigned mode_of(const std::filesystem::path& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info.st_mode & 07777;
}

class ExtractTest : public ::testing::Test {
 protected:
  std::expected<UnpackedPackage, PluginError> extract(const std::vector<Member>& members,
                                                      const Listing& listing = listing_of("zanvel-agents")) {
    const auto package = updater::release_archive(members);
    EXPECT_TRUE(package.has_value());
    return extract_bytes(listing, *package);
  }
  std::expected<UnpackedPackage, PluginError> extract_bytes(const Listing& listing, std::string_view package,
                                                            std::uint64_t limit = kUnpackLimit) {
    return extract_package(listing, package, scratch_ / "lib", limit);
  }
  std::string refusal(const std::vector<Member>& members) {
    auto unpacked = extract(members);
    EXPECT_FALSE(unpacked.has_value());
    return unpacked ? std::string() : unpacked.error().to_string();
  }
  // No unpack folder stays behind a refusal.
  bool stage_folders_left() const {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_ / "lib", error)) {
      if (entry.path().filename().string().starts_with(".zanvel-app-stage-")) return true;
    }
    return false;
  }

  util::testing::ScratchDir scratch_;
};

TEST_F(ExtractTest, OneTopFolderIsTheAppRootAndKeepsModesAndRelativeLinks) {
  auto unpacked = extract({folder("./"), folder("./zanvel-chat-1.4.0/", 0777),
                           file("./zanvel-chat-1.4.0/zanvel-chat", "#!/bin/sh\n", 04777),
                           file("zanvel-chat-1.4.0/resources/app.asar", "data", 0600),
                           link("zanvel-chat-1.4.0/bin/run", "../zanvel-chat")});
  ASSERT_TRUE(unpacked.has_value()) << unpacked.error().to_string();
  const auto root = unpacked->app_root;
  EXPECT_EQ(root.filename(), "zanvel-chat-1.4.0");
  EXPECT_EQ(mode_of(root / "zanvel-chat"), 0755u);
  EXPECT_EQ(mode_of(root / "resources/app.asar"), 0600u);
  EXPECT_EQ(mode_of(root), 0755u);
  EXPECT_EQ(std::filesystem::read_symlink(root / "bin/run"), "../zanvel-chat");
  EXPECT_EQ(util::read_whole_file(root / "VERSION").value(), "1.4.0\n");
  EXPECT_EQ(util::read_whole_file(root / "bin/run").value(), "#!/bin/sh\n");
}

TEST_F(ExtractTest, FilesAtTheTopMakeTheExtractFolderTheRoot) {
  auto flat = extract({file("zanvel-chat"), file("README")});
  ASSERT_TRUE(flat.has_value()) << flat.error().to_string();
  EXPECT_EQ(flat->app_root.filename(), "extract");
  std::filesystem::path root;
  {
    auto single = extract({file("acme-notes")}, listing_of("acme-notes"));
    ASSERT_TRUE(single.has_value());
    EXPECT_EQ(single->app_root.filename(), "extract");
    root = single->app_root;
    EXPECT_TRUE(std::filesystem::exists(root));
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

TEST_F(ExtractTest, RefusalsNameTheEntryAndLeaveNothingBehind) {
  struct Case {
    std::vector<Member> members;
    std::string message;
  };
  const std::string prefix = "invalid archive: archive invalid: ";
  const Case cases[] = {
      {{file("bin/../zanvel-chat")}, prefix + "refusing archive path 'bin/../zanvel-chat'"},
      {{file("/etc/x")}, prefix + "refusing archive path '/etc/x'"},
      {{file("C:\\x")}, prefix + "refusing archive path 'C:\\x'"},
      {{file("\\\\server\\share\\x")}, prefix + "refusing archive path '\\\\server\\share\\x'"},
      {{link("a/b/link", "../../../x")}, prefix + "refusing escaping symlink 'a/b/link' -> '../../../x'"},
      {{link("a/link", "/x")}, prefix + "refusing absolute symlink 'a/link' -> '/x'"},
      {{link("up", "..")}, prefix + "refusing escaping symlink 'up' -> '..'"},
      {{folder("s"), link("s/b", ".."), link("s/l", "b/..")}, prefix + "refusing escaping symlink 's/b'"},
      {{folder("t"), folder("t/u"), link("t/u/b", ".."), link("t/l", "u/b/..")}, prefix + "refusing escaping symlink 't/l'"},
      {{link("dir", "."), file("dir/zanvel-chat")}, prefix + "refusing archive path 'dir/zanvel-chat' through a link"},
      // Inside the unpack folder but outside the app root, which alone is installed.
      {{file("app/zanvel-chat"), link("app/data", "../zanvel")}, prefix + "refusing escaping symlink 'app/data'"},
      {{file("app/zanvel-chat"), link("app/a/b", "../../zanvel/x")}, prefix + "refusing escaping symlink 'app/a/b'"},
      {{{"zanvel-chat", Kind::HardLink, "other", 0644}}, prefix + "refusing unsupported tar entry type Link"},
      {{{"pipe", Kind::Fifo, "", 0644}}, prefix + "refusing unsupported tar entry type Fifo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(refusal(c.members), c.message);
    EXPECT_FALSE(stage_folders_left());
  }
  EXPECT_TRUE(refusal({file("./")}).starts_with(prefix + "refusing empty archive path '"));
  EXPECT_TRUE(refusal({}).starts_with("invalid archive: archive missing executable '"));
  EXPECT_TRUE(refusal({}).ends_with("/extract/zanvel-chat'"));
  EXPECT_TRUE(refusal({folder("zanvel-chat/")}).ends_with("/extract/zanvel-chat/zanvel-chat'"));
  EXPECT_TRUE(refusal({folder("a/"), folder("b/"), folder("zanvel-chat/")}).ends_with("/extract/zanvel-chat'"));
}

TEST_F(ExtractTest, TheUnpackedTotalIsCapped) {
  const std::string half(512 * 1024, 'a');
  auto exact = extract_bytes(listing_of("zanvel-agents"),
                             updater::release_archive({file("zanvel-chat", half), file("b", half)}).value(), 1024 * 1024);
  ASSERT_TRUE(exact.has_value()) << exact.error().to_string();
  auto over = extract_bytes(listing_of("zanvel-agents"),
                            updater::release_archive({file("zanvel-chat", half), file("b", half + "a")}).value(),
                            1024 * 1024);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().to_string(), "invalid archive: archive invalid: unpacked archive exceeds limit of 1048576 bytes");
  EXPECT_EQ(kUnpackLimit, 1073741824u);
}

TEST_F(ExtractTest, DamagedPackagesAreRefused) {
  auto package = updater::release_archive({file("zanvel-chat", std::string(100000, 'z'))}).value();
  EXPECT_TRUE(extract_bytes(listing_of("zanvel-agents"), "not a package")
                  .error()
                  .to_string()
                  .starts_with("invalid archive: archive invalid: corrupt tar entry: "));
  package.resize(package.size() / 2);
  EXPECT_TRUE(extract_bytes(listing_of("zanvel-agents"), package).error().to_string().starts_with(
      "invalid archive: archive invalid: "));
  EXPECT_FALSE(stage_folders_left());
}

TEST(SwapIntoPlace, ReplacesTheOldFolderInOneStepAndRefusesWhatIsNotAFolder) {
  util::testing::ScratchDir scratch;
  scratch.write("new/zanvel-chat", "2");
  scratch.write("lib/zanvel-agents/zanvel-chat", "1");
  ASSERT_TRUE(swap_into_place(scratch / "new", scratch / "lib/zanvel-agents").has_value());
  EXPECT_EQ(util::read_whole_file(scratch / "lib/zanvel-agents/zanvel-chat").value(), "2");
  EXPECT_EQ(util::testing::names_in(scratch / "lib"), (std::set<std::string>{"zanvel-agents"}));
  EXPECT_FALSE(std::filesystem::exists(scratch / "new"));

  scratch.write("again/zanvel-chat", "3");
  ASSERT_TRUE(swap_into_place(scratch / "again", scratch / "lib/acme-notes").has_value());
  EXPECT_EQ(util::read_whole_file(scratch / "lib/acme-notes/zanvel-chat").value(), "3");

  const auto failed = swap_into_place(scratch / "missing", scratch / "lib/zanvel-agents");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, PluginErrorKind::Io);
  EXPECT_EQ(failed.error().path, scratch / "lib/zanvel-agents");
  EXPECT_EQ(util::read_whole_file(scratch / "lib/zanvel-agents/zanvel-chat").value(), "2");

  // A file or a link where the folder goes belongs to someone else: refused and kept.
  scratch.write("user/notes.txt", "mine");
  scratch.write("lib/a-file", "mine");
  scratch.link("lib/a-link", scratch / "user");
  for (const char* taken : {"lib/a-file", "lib/a-link"}) {
    scratch.write("next/zanvel-chat", "4");
    const auto refused = swap_into_place(scratch / "next", scratch / taken);
    ASSERT_FALSE(refused.has_value()) << taken;
    EXPECT_EQ(refused.error().to_string(),
              "could not install " + (scratch / taken).string() + ": it is in the way and not a folder");
    EXPECT_TRUE(std::filesystem::exists(scratch / "next/zanvel-chat"));
  }
  EXPECT_EQ(util::read_whole_file(scratch / "lib/a-file").value(), "mine");
  EXPECT_EQ(std::filesystem::read_symlink(scratch / "lib/a-link"), scratch / "user");
  EXPECT_EQ(util::read_whole_file(scratch / "user/notes.txt").value(), "mine");

  EXPECT_EQ(swap_into_place(scratch / "new", "").error().to_string(), "could not install : destination has no parent");
}

TEST(InstallLeftovers, UnheldWorkFoldersGoAndAnOlderMovesBackupIsPutBackOrRemoved) {
  util::testing::ScratchDir scratch;
  const auto lib = scratch.folder("lib");
  // Killed between an older build's two renames: only the backup holds the app.
  scratch.write("lib/.zanvel-agents.zanvel-bak.4242/zanvel-chat", "1");
  // Killed after them: the new folder and the old one's backup.
  scratch.write("lib/acme-notes/acme-notes", "2");
  scratch.write("lib/.acme-notes.zanvel-bak.77/acme-notes", "1");
  scratch.write("lib/.zanvel-app-stage-dead01/.lock", "");
  scratch.write("lib/.zanvel-app-stage-dead01/extract/zanvel-chat", "x");
  scratch.write("lib/.other.zanvel-bak.x/file", "not ours");
  scratch.write("lib/zanvel/zanvel", "the assistant");
  auto held = util::HeldScratchFolder::create(lib, kWorkPrefix);
  ASSERT_TRUE(held.has_value());

  remove_install_leftovers(lib);
  EXPECT_EQ(util::testing::names_in(lib), (std::set<std::string>{"zanvel-agents", "acme-notes", ".other.zanvel-bak.x",
                                                                 "zanvel", held->path().filename().string()}));
  EXPECT_EQ(util::read_whole_file(lib / "zanvel-agents/zanvel-chat").value(), "1");
  EXPECT_EQ(util::read_whole_file(lib / "acme-notes/acme-notes").value(), "2");
}

TEST(VersionFile, HoldsTheVersionAndALineFeed) {
  util::testing::ScratchDir scratch;
  scratch.write("VERSION", "old text");
  ASSERT_TRUE(write_version_file(scratch.path(), "2.0").has_value());
  EXPECT_EQ(util::read_whole_file(scratch / "VERSION").value(), "2.0\n");
  EXPECT_EQ(package_app_name(listing_of("zanvel-agents")), "zanvel-chat");
  EXPECT_EQ(package_app_name(listing_of("acme-notes")), "acme-notes");
}

}  // namespace
}  // namespace zanvel::plugins::app_stage
