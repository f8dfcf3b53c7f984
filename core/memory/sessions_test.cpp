#include "core/memory/sessions.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "core/util/test_scratch.h"

namespace zanvel::memory {
namespace {

class SessionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ::tzset(); }
  void TearDown() override { ::tzset(); }

  util::testing::ScopedEnv tz_{"TZ", "Europe/Berlin"};
  util::testing::ScratchDir dir_;
};

TEST_F(SessionsTest, LinesComeNewestFileAndBulletFirst) {
  std::ofstream(dir_ / "2026-07-01.md") << "# Sessions 2026-07-01\n- a\n- b\n";
  std::ofstream(dir_ / "2026-07-02.md") << "# Sessions 2026-07-02\r\n  - c\r\n- d";
  std::ofstream(dir_ / "notes.txt") << "- ignored";
  EXPECT_EQ(store::session_lines(dir_.path(), 3),
            (std::vector<std::string>{"[2026-07-02] d", "[2026-07-02] c", "[2026-07-01] b"}));
  EXPECT_TRUE(store::session_lines(dir_ / "missing", 3).empty());
}

TEST_F(SessionsTest, SummariesAppendOncePerLocalDay) {
  // 2026-03-29 00:30 in Berlin is still 2026-03-28 in UTC.
  const double after_midnight = 1774740600;
  EXPECT_EQ(passes::local_date(after_midnight), "2026-03-29");
  EXPECT_TRUE(passes::append_session_summary(dir_.path(), "Planned a trip.", after_midnight));
  EXPECT_FALSE(passes::append_session_summary(dir_.path(), " Planned a trip. ", after_midnight));
  EXPECT_FALSE(passes::append_session_summary(dir_.path(), "  ", after_midnight));
  std::ofstream(dir_ / "2026-03-29.md", std::ios::app) << "- no line feed";
  EXPECT_TRUE(passes::append_session_summary(dir_.path(), "Booked it.", after_midnight));
  EXPECT_EQ(util::testing::file_text(dir_ / "2026-03-29.md"),
            "# Sessions 2026-03-29\n- Planned a trip.\n- no line feed\n- Booked it.\n");
}

TEST_F(SessionsTest, NotePathsStayInsideTheMemoryFolder) {
  const std::filesystem::path root = "/home/ada/memory";
  const struct {
    const char* id;
    std::optional<std::filesystem::path> want;
  } cases[] = {
      {"notes/tea.md", root / "notes/tea.md"},
      {"notes\\tea.md", root / "notes/tea.md"},
      {"./notes//tea.md", root / "notes/tea.md"},
      {"", std::nullopt},
      {"../x.md", std::nullopt},
      {"notes/..x.md", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\notes", std::nullopt},
      {"C:/x.md", std::nullopt},
      {".", root},
  };
  for (const auto& c : cases) EXPECT_EQ(passes::note_path(root, c.id), c.want) << c.id;
}

}  // namespace
}  // namespace zanvel::memory
