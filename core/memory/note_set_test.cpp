#include "core/memory/note_set.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>

#include "core/util/test_scratch.h"

namespace zanvel::memory {
namespace {

// A note folder changed behind the cache's back, as another process changes it.
class NoteReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& folder : {folders_.notes, folders_.people, folders_.inbox}) {
      std::filesystem::create_directories(folder);
    }
  }

  void write(const std::string& name, const std::string& body, std::chrono::seconds age = {}) {
    const auto path = folders_.notes / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << store::render_note("fact", name, 1e9, body, {});
    age_by(path, age);
  }

  // Rewrites the body in place (same inode, same size).
  void edit_in_place(const std::string& name, const std::string& body, std::chrono::seconds age = {}) {
    const auto path = folders_.notes / name;
    std::fstream(path, std::ios::in | std::ios::out | std::ios::binary) << store::render_note("fact", name, 1e9, body, {});
    age_by(path, age);
  }

  // Sets the file's times `age` back; the folder's too, as if the change were old.
  static void age_by(const std::filesystem::path& path, std::chrono::seconds age) {
    if (age.count() == 0) return;
    const timespec then{::time(nullptr) - age.count(), 0};
    const timespec times[2] = {then, then};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.parent_path().c_str(), times, 0), 0);
  }

  // Moves the folder's change time so that the cache looks at the folder again.
  void touch_folder() {
    std::ofstream(folders_.notes / "x.tmp") << "";
    std::filesystem::remove(folders_.notes / "x.tmp");
  }

  std::map<std::string, std::string> loaded() {
    std::map<std::string, std::string> out;
    for (const auto& note : *store::load_notes(folders_, cache_)) out[note.entry.id] = note.entry.text;
    return out;
  }

  util::testing::ScratchDir home_;
  NoteFolders folders_{home_ / "notes", home_ / "people", home_ / "inbox"};
  NoteCache cache_;
};

TEST_F(NoteReloadTest, AReloadSeesEveryChangedAddedAndRemovedNote) {
  const auto old = std::chrono::seconds(3600);
  write("a.md", "apple one", old);
  write("b.md", "berry two", old);
  write("c.md", "cherry three", old);
  EXPECT_EQ(loaded(), (std::map<std::string, std::string>{
                          {"notes/a.md", "apple one"}, {"notes/b.md", "berry two"}, {"notes/c.md", "cherry three"}}));
  // Same size, same inode, edited now: its change time moved.
  edit_in_place("a.md", "apple ONE");
  // Replaced by a new file, an old one removed, one added.
  std::ofstream(folders_.notes / "b.tmp") << store::render_note("fact", "b.md", 1e9, "berry again", {});
  std::filesystem::rename(folders_.notes / "b.tmp", folders_.notes / "b.md");
  std::filesystem::remove(folders_.notes / "c.md");
  write("d.md", "date four");
  EXPECT_EQ(loaded(), (std::map<std::string, std::string>{
                          {"notes/a.md", "apple ONE"}, {"notes/b.md", "berry again"}, {"notes/d.md", "date four"}}));
}

TEST_F(NoteReloadTest, ANoteEditedTwiceWithinOneClockTickIsReadAgain) {
  write("a.md", "apple one");
  EXPECT_EQ(loaded().at("notes/a.md"), "apple one");
  // The first load saw a fresh stamp, so an equal stamp later proves nothing.
  edit_in_place("a.md", "apple two");
  touch_folder();
  EXPECT_EQ(loaded().at("notes/a.md"), "apple two");
  // Once old, a note whose stamp stays is taken over; an edit still shows.
  edit_in_place("a.md", "apple six", std::chrono::seconds(3600));
  touch_folder();
  EXPECT_EQ(loaded().at("notes/a.md"), "apple six");
  touch_folder();
  EXPECT_EQ(loaded().at("notes/a.md"), "apple six");
  edit_in_place("a.md", "apple ten");
  touch_folder();
  EXPECT_EQ(loaded().at("notes/a.md"), "apple ten");
}

}  // namespace
}  // namespace zanvel::memory
