#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <map>

#include "core/memory/git_for_tests.h"
#include "core/memory/query.h"
#include "core/memory/repo.h"
#include "core/util/test_scratch.h"

namespace zanvel::memory {
namespace {

using testing::git;

std::vector<std::string> texts(int first, int last) {
  std::vector<std::string> out;
  for (int i = first; i < last; ++i) out.push_back("Fact number " + std::to_string(i) + " about the user");
  return out;
}

// Another process and this one remember into one folder at once, ten texts in both.
TEST(SharedMemoryFolder, TwoProcessesNeverLoseOrDuplicateANote) {
  util::testing::ScratchDir home;
  auto store = repo::open_memory_store(home.path());
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto own = repo::open_memory_store(home.path());
    for (const auto& text : texts(0, 30)) store::remember(*own, "fact", text, "Shared title", false);
    ::_exit(0);
  }
  for (const auto& text : texts(20, 50)) store::remember(*store, "fact", text, "Shared title", false);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  std::map<std::string, int> seen;
  for (const auto& item : store::list_items(*store)) ++seen[item.text];
  EXPECT_EQ(seen.size(), 50u);
  for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home / "memory")) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }
  EXPECT_EQ(git(home / "memory", "fsck --strict").status, 0);
  EXPECT_EQ(git(home / "memory", "status --porcelain").output, "");
  EXPECT_EQ(query::search_items(*store, "number 37", 1).at(0).text, "Fact number 37 about the user");
}

}  // namespace
}  // namespace zanvel::memory
