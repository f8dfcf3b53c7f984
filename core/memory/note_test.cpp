#include "core/memory/note.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "core/memory/note_set.h"
#include "core/memory/text.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory::store {
namespace {

void write(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(NoteReader, ToleratesWhatPeopleAndOtherToolsWrite) {
  const struct {
    const char* name;
    const char* id;
    const char* file;
    MemoryEntry want;  // updated < 0: the file's modification time
  } cases[] = {
      {"bare text", "notes/a.md", "hello", {"notes/a.md", "fact", "A", "hello", {}, -1}},
      {"bare text in people", "people/a.md", "hello", {"people/a.md", "person", "A", "hello", {}, -1}},
      {"kind in other case", "notes/b.md", "---\nKind: Person\n---\nbody", {"notes/b.md", "person", "B", "body", {}, -1}},
      {"kind core falls back", "notes/c.md", "---\nkind: core\n---\nbody", {"notes/c.md", "fact", "C", "body", {}, -1}},
      {"unknown kind falls back", "people/d.md", "---\nkind: friend\n---\nx", {"people/d.md", "person", "D", "x", {}, -1}},
      {"never closed", "notes/e.md", "---\nkind: fact\nbody", {"notes/e.md", "fact", "E", "---\nkind: fact\nbody", {}, -1}},
      {"CRLF with front matter", "notes/f.md", "---\r\nkind: lesson\r\ntitle: T\r\nupdated: 5\r\n---\r\nline one\r\nline two\r\n",
       {"notes/f.md", "lesson", "T", "line one\nline two", {}, 5}},
      {"CRLF without front matter keeps CR", "notes/g.md", "one\r\ntwo", {"notes/g.md", "fact", "G", "one\r\ntwo", {}, -1}},
      {"quoted title", "notes/h.md", "---\ntitle: \"'Ada's' notes'\"\n---\nx", {"notes/h.md", "fact", "Ada's' notes", "x", {}, -1}},
      {"date", "notes/i.md", "---\nupdated: 2026-07-28\n---\nx", {"notes/i.md", "fact", "I", "x", {}, 1785196800}},
      {"fraction and exponent", "notes/j.md", "---\nupdated: 1.5e3\n---\nx", {"notes/j.md", "fact", "J", "x", {}, 1500}},
      {"neither number nor date", "notes/k.md", "---\nupdated: soon\n---\nx", {"notes/k.md", "fact", "K", "x", {}, -1}},
      {"links with empty pieces", "notes/l.md", "---\nlinks: a, , b,\n---\nx", {"notes/l.md", "fact", "L", "x", {"a", "b"}, -1}},
      {"title from file name", "notes/keeps-spoken-replies.md", "x",
       {"notes/keeps-spoken-replies.md", "fact", "Keeps Spoken Replies", "x", {}, -1}},
      {"later key wins", "notes/m.md", "---\ntitle: one\ntitle: two\nnot a pair\n: empty key\n---\nx",
       {"notes/m.md", "fact", "two", "x", {}, -1}},
  };
  util::testing::ScratchDir dir;
  for (const auto& c : cases) {
    const auto path = dir / c.id;
    write(path, c.file);
    auto got = read_note(path, c.id);
    ASSERT_TRUE(got) << c.name;
    MemoryEntry want = c.want;
    if (want.updated < 0) {
      EXPECT_GT(got->updated, 1e9) << c.name;
      want.updated = got->updated;
    }
    EXPECT_EQ(*got, want) << c.name;
  }
}

TEST(NoteReader, FilesWithoutABodyAreNoNotes) {
  util::testing::ScratchDir dir;
  for (const char* text : {"", "  \n\t", "---\nkind: fact\n---\n", "---\ntitle: x\n---"}) {
    write(dir / "notes/a.md", text);
    EXPECT_FALSE(read_note(dir / "notes/a.md", "notes/a.md")) << text;
  }
  write(dir / "notes/b.md", "\xff\xfe bad");
  EXPECT_FALSE(read_note(dir / "notes/b.md", "notes/b.md"));
  EXPECT_FALSE(read_note(dir / "notes/missing.md", "notes/missing.md"));
}

TEST(NoteWriter, RendersOneLineTitlesWholeSecondsAndLinksOnlyWhenThere) {
  EXPECT_EQ(render_note("fact", "A \"quoted\"\ntitle", 12.9, "Body", {}),
            "---\nkind: fact\ntitle: A 'quoted' title\nupdated: 12\n---\nBody");
  EXPECT_EQ(render_note("lesson", "T", std::nan(""), "B", {"notes/a.md", "people/b.md"}),
            "---\nkind: lesson\ntitle: T\nupdated: 0\nlinks: notes/a.md, people/b.md\n---\nB");
  EXPECT_EQ(whole_seconds(1e300), std::numeric_limits<long long>::max());
  EXPECT_EQ(whole_seconds(-1e300), std::numeric_limits<long long>::min());
}

TEST(NoteWriter, RoundTripsThroughTheReader) {
  util::testing::ScratchDir dir;
  const MemoryEntry entry{"notes/x.md", "procedure", "Export PDFs", "Open print.\nPick PDF.", {"notes/y.md"}, 1700000000};
  write(dir / entry.id, render_note(entry.kind, entry.title, entry.updated, entry.text, entry.links));
  EXPECT_EQ(read_note(dir / entry.id, entry.id), entry);
}

class WriteNoteTest : public ::testing::Test {
 protected:
  std::optional<MemoryEntry> write_one(std::string_view kind, std::optional<std::string_view> title,
                                       std::string_view body, bool inbox = false) {
    auto entry = write_note(folders_, cache_, kind, title, body, 100, inbox);
    cache_.drop();
    return entry;
  }
  util::testing::ScratchDir dir_;
  NoteFolders folders_{dir_ / "notes", dir_ / "people", dir_ / "inbox"};
  NoteCache cache_;
};

TEST_F(WriteNoteTest, NamesFollowTheTitleWithNumbersForTakenNames) {
  EXPECT_EQ(write_one("fact", "Likes tea", "one")->id, "notes/likes-tea.md");
  EXPECT_EQ(write_one("fact", "Likes tea", "two")->id, "notes/likes-tea-2.md");
  EXPECT_EQ(write_one("fact", "Likes tea", "three")->id, "notes/likes-tea-3.md");
  EXPECT_EQ(write_one("fact", "?!...", "four")->id, "notes/note.md");
  EXPECT_EQ(write_one("person", "Ada Lovelace", "five")->id, "people/ada-lovelace.md");
  EXPECT_EQ(write_one("person", "Bob", "six", true)->id, "inbox/bob.md");
  EXPECT_EQ(write_one("Whatever", "Seven", "seven")->kind, "fact");
  std::filesystem::create_directories(dir_ / "notes/folder.md");
  EXPECT_EQ(write_one("fact", "Folder", "eight")->id, "notes/folder-2.md");
}

TEST_F(WriteNoteTest, TitleComesFromTheBodyWhenNoneIsGiven) {
  const auto entry = write_one("fact", std::nullopt, "Drinks tea while coding.");
  EXPECT_EQ(entry->title, "Drinks tea while coding");
  EXPECT_EQ(entry->id, "notes/drinks-tea-while-coding.md");
  EXPECT_EQ(write_one("fact", "  ", "One two three four five six seven eight")->title, "One two three four five six");
  EXPECT_EQ(write_one("fact", std::nullopt, "Caf\u00e9 au lait, every morning")->id, "notes/cafe-au-lait-every-morning.md");
}

TEST_F(WriteNoteTest, EmptyRedactedAndDuplicateBodiesWriteNothing) {
  ASSERT_TRUE(write_one("fact", "Tea", "Drinks TEA"));
  EXPECT_FALSE(write_one("fact", "Other", "drinks tea"));
  EXPECT_FALSE(write_one("fact", "Blank", " \n "));
  EXPECT_FALSE(write_one("fact", "Nul", std::string_view("\0\0", 2)));
  const auto key = write_one("fact", "Key", "AKIAABCDEFGHIJKLMNOP");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->text, "[redacted]");
  EXPECT_FALSE(write_one("fact", "Key", "[redacted]"));
}

TEST(TextFolding, DecomposesDropsMarksAndLowerCases) {
  EXPECT_EQ(text::fold("Caf\u00e9"), "cafe");
  EXPECT_EQ(text::fold("\u00c5NGSTR\u00d6M"), "angstrom");
  EXPECT_EQ(text::tokenize("Tea, a cup; 42 \u00fcber-caf\u00e9 x"),
            (std::vector<std::string>{"tea", "cup", "42", "uber", "cafe"}));
  EXPECT_EQ(text::tokenize("\u4e2d\u6587 \u0661\u0662"), (std::vector<std::string>{"\u4e2d\u6587", "\u0661\u0662"}));
  EXPECT_TRUE(text::tokenize("a . ! b").empty());
}

}  // namespace
}  // namespace zanvel::memory::store
