#include "core/cloud_context/note_records.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace zanvel::cloud_context {
namespace {

memory::MemoryEntry note(std::string id, std::string title, std::string text, double updated) {
  return memory::MemoryEntry{.id = std::move(id), .kind = "fact", .title = std::move(title), .text = std::move(text), .updated = updated};
}

// What a run built afresh gives for the notes.
std::vector<UploadItem> fresh(const std::vector<memory::MemoryEntry>& notes) {
  std::vector<std::pair<std::string, nlohmann::json>> records;
  for (const auto& one : notes) records.emplace_back(note_record_id(one.id), note_value(one));
  return record_upserts(records);
}

void expect_same(const std::vector<UploadItem>& got, const std::vector<UploadItem>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].id, want[i].id) << i;
    EXPECT_EQ(got[i].plaintext, want[i].plaintext) << i;
    EXPECT_EQ(got[i].fingerprint, want[i].fingerprint) << i;
  }
}

TEST(NoteRecords, ItemsEqualARecordBuiltAfreshOnEveryRun) {
  const std::vector<memory::MemoryEntry> notes = {
      note("notes/a.md", "Garden", "tomatoes \"red\"\n", 1.7e9 + 0.25),
      note("people/b.md", "Ünïcode", "tab\there", std::numeric_limits<double>::quiet_NaN()),
      note("inbox/c.md", "", "x", -0.0),
  };
  NoteRecords records;
  expect_same(records.items(notes), fresh(notes));
  expect_same(records.items(notes), fresh(notes));
}

TEST(NoteRecords, AChangedFieldGivesTheFreshRecordUnderTheSameId) {
  const memory::MemoryEntry base = note("notes/a.md", "Garden", "tomatoes", 100.5);
  struct Case {
    const char* name;
    void (*change)(memory::MemoryEntry&);
  };
  const Case cases[] = {
      {"title", [](memory::MemoryEntry& n) { n.title = "Garden 2"; }},
      {"text", [](memory::MemoryEntry& n) { n.text = "cucumbers"; }},
      {"kind", [](memory::MemoryEntry& n) { n.kind = "person"; }},
      {"updated", [](memory::MemoryEntry& n) { n.updated = 101.5; }},
      {"updated to infinity", [](memory::MemoryEntry& n) { n.updated = INFINITY; }},
  };
  for (const auto& one : cases) {
    NoteRecords records;
    const auto before = records.items({base});
    memory::MemoryEntry changed = base;
    one.change(changed);
    const auto after = records.items({changed});
    expect_same(after, fresh({changed}));
    EXPECT_EQ(after.at(0).id, before.at(0).id) << one.name;
    EXPECT_NE(after.at(0).fingerprint, before.at(0).fingerprint) << one.name;
  }
}

TEST(NoteRecords, ANoteGoneForARunComesBackWithItsNewFields) {
  NoteRecords records;
  const memory::MemoryEntry first = note("notes/a.md", "Old", "old text", 1);
  const memory::MemoryEntry other = note("notes/b.md", "Other", "other", 2);
  records.items({first, other});
  records.items({other});
  const memory::MemoryEntry back = note("notes/a.md", "New", "new text", 3);
  expect_same(records.items({back, other}), fresh({back, other}));
}

TEST(NoteRecords, ZeroAndNegativeZeroTimesAreDifferentRecords) {
  NoteRecords records;
  records.items({note("notes/a.md", "T", "x", 0.0)});
  const std::vector<memory::MemoryEntry> negative = {note("notes/a.md", "T", "x", -0.0)};
  expect_same(records.items(negative), fresh(negative));
}

}  // namespace
}  // namespace zanvel::cloud_context
