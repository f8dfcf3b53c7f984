#include "core/log/log.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/test_scratch.h"

namespace zanvel::log {
namespace {

namespace fs = std::filesystem;
using util::testing::ScopedEnv;
using util::testing::ScratchDir;
using util::testing::expect_in_fresh_process;
using util::testing::same_text;

std::string read_all(const fs::path& path) { return util::testing::file_text(path); }

// Today's local wall-clock time h:m:s plus `micros`.
std::chrono::system_clock::time_point local_time(int h, int m, int s, int micros) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  local.tm_hour = h;
  local.tm_min = m;
  local.tm_sec = s;
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local)) +
         std::chrono::microseconds(micros);
}

const std::regex kLinePattern(R"(\d\d:\d\d:\d\d\.\d\d\d [^\n]*\n)");

TEST(LogFormatTest, TimeOfDayHasFixedWidthAndCutsMilliseconds) {
  struct Case {
    int h, m, s, micros;
    std::string text;
  };
  const Case cases[] = {
      {9, 5, 3, 7800, "09:05:03.007"},
      {23, 59, 59, 999999, "23:59:59.999"},
      {0, 0, 0, 0, "00:00:00.000"},
      {12, 30, 1, 500, "12:30:01.000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_time_of_day(local_time(c.h, c.m, c.s, c.micros)), c.text);
  }
}

TEST(LogFormatTest, LineIsTimeBlankTextLineFeed) {
  const auto when = local_time(9, 5, 3, 7800);
  EXPECT_EQ(format_line(when, "app: quitting"), "09:05:03.007 app: quitting\n");
  EXPECT_EQ(format_line(when, ""), "09:05:03.007 \n");
  EXPECT_EQ(format_line(when, "two\nlines"), "09:05:03.007 two\\nlines\n");
}

TEST(LogFormatTest, OneCallIsOneLineWhateverTheTextHolds) {
  const auto when = local_time(9, 5, 3, 7800);
  struct Case {
    std::string text;
    std::string written;
  };
  const Case cases[] = {
      {"memory: learning failed: a\r\nb", "memory: learning failed: a\\r\\nb"},
      {"tab\tstays", "tab\tstays"},
      {std::string("bell\x07 nul") + '\0' + "end", "bell\\x07 nul\\x00end"},
      {"already \\n escaped", "already \\n escaped"},
      {"\u00e9t\u00e9 \u2028", "\u00e9t\u00e9 \u2028"},
  };
  for (const Case& c : cases) {
    const std::string line = format_line(when, c.text);
    EXPECT_EQ(line, "09:05:03.007 " + c.written + "\n") << c.written;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << c.written;
  }
}

TEST(LogFileTest, OpensForAppendingOwnerOnlyAcrossReopens) {
  ScratchDir dir;
  for (std::string_view chunk : {"first\n", "second\n"}) {
    auto [path, fd] = open_file(dir.path());
    EXPECT_EQ(path, dir / "zanvel.log");
    ASSERT_TRUE(fd);
    ASSERT_EQ(::write(*fd, chunk.data(), chunk.size()), static_cast<ssize_t>(chunk.size()));
    ::close(*fd);
  }
  EXPECT_EQ(read_all(dir / "zanvel.log"), "first\nsecond\n");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "zanvel.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(LogFileTest, UnopenableFileGivesThePathAndNoFile) {
  ScratchDir dir;
  auto [path, fd] = open_file(dir / "missing");
  EXPECT_EQ(path, dir / "missing" / "zanvel.log");
  EXPECT_FALSE(fd);
}

// The lines of a log file with their time stamps removed, or "malformed" when one is not whole.
std::string texts_of(const fs::path& log_file) {
  const std::string content = read_all(log_file);
  std::string texts;
  auto begin = std::sregex_iterator(content.begin(), content.end(), kLinePattern);
  std::size_t covered = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    if (static_cast<std::size_t>(it->position()) != covered) return "malformed";
    covered += it->length();
    texts += it->str().substr(13);
  }
  return covered == content.size() ? texts : "malformed";
}

// The log state is once per process, so these tests run in a fresh copy of the program.
TEST(LogStateTest, FirstInitWinsAndLaterInitClosesItsFile) {
  expect_in_fresh_process([] {
    ScratchDir first, second;
    init(first.path());
    write_line("one");
    init(second.path());
    write_line("two");
    return same_text(texts_of(first / "zanvel.log"), "one\ntwo\n", "first") &&
           same_text(read_all(second / "zanvel.log"), "", "second");
  });
}

TEST(LogStateTest, FirstLineWithoutInitResolvesTheHomeFolder) {
  expect_in_fresh_process([] {
    ScratchDir dir;
    ScopedEnv home("ZANVEL_HOME", (dir / "home").string());
    write_line("app: started");
    init(dir / "other");
    write_line("app: still here");
    return same_text(texts_of(dir / "home" / "zanvel.log"), "app: started\napp: still here\n",
                        "default log");
  });
}

TEST(LogStateTest, UnresolvableHomeLogsToStandardErrorOnly) {
  expect_in_fresh_process(
      [] {
        ScratchDir dir;
        std::ofstream(dir / "in-the-way") << "x";
        ScopedEnv home("ZANVEL_HOME", (dir / "in-the-way").string());
        write_line("app: no file");
        return same_text(read_all(dir / "in-the-way"), "x", "file in the way");
      },
      R"(^[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3} app: no file
$)");
}

TEST(LogStateTest, LinesFromManyThreadsNeverInterleave) {
  expect_in_fresh_process([] {
    ScratchDir dir;
    init(dir.path());
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    const std::string filler(300, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kLines; ++i) write_line(std::to_string(t) + filler);
      });
    }
    for (auto& thread : threads) thread.join();
    const std::string texts = texts_of(dir / "zanvel.log");
    const std::size_t expected = kThreads * kLines * (filler.size() + 2);
    if (texts == "malformed" || texts.size() != expected) {
      std::cerr << "log has " << texts.size() << " bytes of text, want " << expected << "\n";
      return false;
    }
    return true;
  });
}

}  // namespace
}  // namespace zanvel::log

namespace zanvel::log {
namespace {

TEST(EscapeControls, ControlCharactersAndBackslashesCannotBreakALine) {
  EXPECT_EQ(escape_controls("a\nb\rc\td\\e\x01\x7f" "é"), "a\\nb\\rc\\td\\\\e\\x01\\x7f" "é");
  EXPECT_EQ(escape_controls("plain"), "plain");
}

}  // namespace
}  // namespace zanvel::log
