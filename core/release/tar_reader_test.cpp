#include "core/release/tar_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <vector>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::release {
namespace {

struct Member {
  std::string path;
  unsigned type = AE_IFREG;
  std::string data;
  std::string link;  // symbolic link target
  std::string hardlink;
};

Member file(std::string path, std::string data) { return Member{std::move(path), AE_IFREG, std::move(data), "", ""}; }
Member node(std::string path, unsigned type) { return Member{std::move(path), type, "", "", ""}; }
Member symlink(std::string path, std::string target) { return Member{std::move(path), AE_IFLNK, "", std::move(target), ""}; }
Member hardlink(std::string path, std::string target) { return Member{std::move(path), AE_IFREG, "", "", std::move(target)}; }

void write_archive(const std::filesystem::path& file, const std::vector<Member>& members, Compression compression) {
  archive* out = archive_write_new();
  archive_write_set_format_gnutar(out);
  if (compression == Compression::Gzip) {
    archive_write_add_filter_gzip(out);
  } else {
    archive_write_add_filter_bzip2(out);
  }
  ASSERT_EQ(archive_write_open_filename(out, file.c_str()), ARCHIVE_OK);
  for (const Member& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.path.c_str());
    archive_entry_set_filetype(entry, member.type);
    archive_entry_set_perm(entry, 0644);
    if (!member.link.empty()) archive_entry_set_symlink(entry, member.link.c_str());
    if (!member.hardlink.empty()) archive_entry_set_hardlink(entry, member.hardlink.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
    archive_write_header(out, entry);
    if (!member.data.empty()) archive_write_data(out, member.data.data(), member.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(out);
  archive_write_free(out);
}

const EntryRule kWriteAll = [](const TarEntry&) -> std::expected<EntryVerdict, TarError> { return EntryVerdict::Write; };

TEST(TarReader, ReadsEachEntryWithItsTypePathAndData) {
  util::testing::ScratchDir scratch;
  const std::string long_name = "top/" + std::string(150, 'n') + "/file.txt";
  write_archive(scratch / "a.tar.gz",
                {node("top/", AE_IFDIR),
                 file(long_name, "long"),
                 symlink("top/link", "file.txt"),
                 hardlink("top/hard", "top/other"),
                 node("top/fifo", AE_IFIFO),
                 node("top/char", AE_IFCHR),
                 node("top/block", AE_IFBLK)},
                Compression::Gzip);
  auto reader = TarReader::open(scratch / "a.tar.gz", Compression::Gzip);
  ASSERT_TRUE(reader) << reader.error().message;
  std::vector<std::pair<std::string, std::string>> seen;
  std::string data;
  for (;;) {
    auto entry = reader->next();
    ASSERT_TRUE(entry) << entry.error().message;
    if (!*entry) break;
    seen.emplace_back((*entry)->path, entry_type_name(**entry));
    if ((*entry)->type == EntryType::File) {
      char chunk[3];
      for (auto read = reader->read_data(chunk); read && *read > 0; read = reader->read_data(chunk)) {
        data.append(chunk, *read);
      }
    }
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"top/", "Directory"}, {long_name, "File"},      {"top/link", "Symlink"}, {"top/hard", "Link"},
      {"top/fifo", "Fifo"},  {"top/char", "Char"},     {"top/block", "Block"}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(data, "long");
}

TEST(TarReader, TakesOnlyTheCompressionItWasOpenedFor) {
  util::testing::ScratchDir scratch;
  write_archive(scratch / "a.tar.bz2", {file("x", "x")}, Compression::Bzip2);
  auto reader = TarReader::open(scratch / "a.tar.bz2", Compression::Gzip);
  if (reader) {
    auto entry = reader->next();
    EXPECT_FALSE(entry.has_value());
  }
  scratch.write("plain.txt", "not an archive at all, only text");
  auto plain = TarReader::open(scratch / "plain.txt", Compression::Gzip);
  if (plain) {
    EXPECT_FALSE(plain->next().has_value());
  }
}

TEST(UnpackTar, WritesFilesAndFoldersAndKeepsTheFixedRules) {
  struct Case {
    const char* label;
    std::vector<Member> members;
    std::string error;  // empty: succeeds
  };
  const std::vector<Case> cases = {
      {"files", {node("d/", AE_IFDIR), file("d/f", "abc")}, ""},
      {"symlink", {symlink("d/l", "f")}, "archive entry \"d/l\" is a symbolic link"},
      {"hard link", {file("d/f", "a"), hardlink("d/h", "d/f")}, "archive entry \"d/h\" is a hard link"},
      {"device", {node("d/c", AE_IFCHR)}, "archive entry \"d/c\" is a device"},
      {"fifo", {node("d/p", AE_IFIFO)}, "archive entry \"d/p\" is a special file"},
  };
  for (const Case& c : cases) {
    util::testing::ScratchDir scratch;
    write_archive(scratch / "a.tar.bz2", c.members, Compression::Bzip2);
    std::filesystem::create_directory(scratch / "out");
    auto unpacked = unpack_tar(scratch / "a.tar.bz2", Compression::Bzip2, scratch / "out", kWriteAll);
    if (c.error.empty()) {
      ASSERT_TRUE(unpacked) << c.label << ": " << unpacked.error().message;
      EXPECT_EQ(util::testing::file_text(scratch / "out/d/f"), "abc");
    } else {
      ASSERT_FALSE(unpacked) << c.label;
      EXPECT_EQ(unpacked.error().message, c.error) << c.label;
    }
  }
}

TEST(UnpackTar, NeverWritesOutsideTheFolderAndHonoursTheCallersRule) {
  util::testing::ScratchDir scratch;
  write_archive(scratch / "a.tar.gz",
                {file("../escape", "x"), file("/abs", "x"), file("in/../../up", "x"),
                 file("skip/me", "x"), file("keep", "kept")},
                Compression::Gzip);
  std::filesystem::create_directory(scratch / "out");
  const EntryRule skip_some = [](const TarEntry& entry) -> std::expected<EntryVerdict, TarError> {
    return entry.path.starts_with("skip/") ? EntryVerdict::Skip : EntryVerdict::Write;
  };
  auto unpacked = unpack_tar(scratch / "a.tar.gz", Compression::Gzip, scratch / "out", skip_some);
  ASSERT_TRUE(unpacked) << unpacked.error().message;
  EXPECT_FALSE(std::filesystem::exists(scratch / "escape"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path().parent_path() / "up"));
  EXPECT_FALSE(std::filesystem::exists(scratch / "out/skip"));
  EXPECT_EQ(util::testing::file_text(scratch / "out/keep"), "kept");

  const EntryRule refuse = [](const TarEntry& entry) -> std::expected<EntryVerdict, TarError> {
    return std::unexpected(TarError{"refused " + entry.path});
  };
  auto refused = unpack_tar(scratch / "a.tar.gz", Compression::Gzip, scratch / "out", refuse);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "refused ../escape");
}

TEST(UnpackTar, PathRule) {
  const std::pair<const char*, bool> cases[] = {{"a/b", true}, {"./a", true},     {"", false},
                                                {"/a", false}, {"a/../b", false}, {"..", false}};
  for (auto [path, inside] : cases) EXPECT_EQ(stays_inside(path), inside) << path;
}

}  // namespace
}  // namespace zanvel::release
