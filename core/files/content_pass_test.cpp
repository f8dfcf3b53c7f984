// The pool must give exactly what reading one file after another gives: each search runs once
// on the calling thread alone and then on pools of several sizes, and the results are compared.
#include "core/files/content_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "core/files/file_search.h"
#include "core/files/tree_walk.h"
#include "core/util/test_scratch.h"

namespace zanvel::files {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = SearchLimits::Clock;

constexpr std::string_view kTooManyMatches =
    "Stopped at 100 text matches. Search a narrower folder or phrase.";
constexpr std::string_view kBudgetOut =
    "Stopped reading file text early, so text matches are incomplete. Search a smaller folder for "
    "more.";
constexpr std::string_view kWalkCut =
    "Stopped looking through files early, so results are incomplete. Search a smaller folder for "
    "more.";
constexpr std::size_t kPoolSizes[] = {2, 3, 8};

// A clock that moves one minute each time it is read and may act at a given read; without a
// budget of its own the search has a year.
SearchLimits ticking_limits(std::function<void(std::size_t read)> on_read = {}) {
  SearchLimits limits;
  limits.name_pass_limit = limits.whole_search_limit = std::chrono::hours(24 * 365);
  limits.budget_with_names = limits.budget_without_names = limits.whole_search_limit;
  auto reads = std::make_shared<std::size_t>(0);
  limits.now = [reads, on_read = std::move(on_read)] {
    ++*reads;
    if (on_read) on_read(*reads);
    return Clock::time_point(std::chrono::minutes(*reads));
  };
  return limits;
}

// One file of the generated tree, chosen by its number: lines that match in every way the
// search treats specially, and files it skips.
std::string generated_content(std::size_t n) {
  switch (n % 9) {
    case 0: {
      std::string twelve;
      for (int i = 0; i < 12; ++i) twelve += "needle " + std::to_string(i) + "\n";
      return twelve;
    }
    case 1:
      return "Needle\r\nnothing\n";
    case 2:
      return "\xC3\x84pfel NEEDLE\nplain\n\xC4\xB0needle\n";
    case 3:
      return "plain text\n";
    case 4:
      return std::string("needle\0binary\n", 14);
    case 5:
      return "needle \xFF\n";
    case 6:
      return "needle" + std::string(1000, 'x') + "\n";
    case 7:
      return "needle token ghp_abcdefghij1234567890\n";
    default:
      return "a rare word\n";
  }
}

class SearchTree {
 public:
  SearchTree() : home_(scratch_.folder("home")), guard_(home_, {}) {}

  util::testing::ScratchDir& scratch() { return scratch_; }

  json search(std::string_view path, std::string_view query, const SearchLimits& limits,
              SearchTimings* timings = nullptr) const {
    return search_files_in(guard_, path, query, limits, timings);
  }

  // Reads of the ticking clock before the content pass reads it for its first file.
  std::size_t reads_before_content(std::string_view path) const {
    SearchTimings timings;
    search(path, "needle", ticking_limits(), &timings);
    // The clock is read at the start, then once an entry, then when the name pass ends.
    return static_cast<std::size_t>(
               std::chrono::duration_cast<std::chrono::minutes>(timings.name_pass).count()) +
           1;
  }

 private:
  util::testing::ScratchDir scratch_;
  fs::path home_;
  HomeGuard guard_;
};

// 360 files in 24 folders with 400 matching lines in all, names that hold the query, and the
// folders, secret files and links the search never reads.
void generate_tree(SearchTree& tree) {
  std::size_t n = 0;
  for (int folder = 0; folder < 6; ++folder) {
    for (int part = 0; part < 4; ++part) {
      const std::string dir = "home/t/f" + std::to_string(folder) + "/p" + std::to_string(part);
      for (int file = 0; file < 15; ++file, ++n) {
        tree.scratch().write(dir + "/file" + std::to_string(n) + ".txt", generated_content(n));
      }
    }
    tree.scratch().write("home/t/f" + std::to_string(folder) + "/needle-notes.md", "");
  }
  tree.scratch().write("home/t/node_modules/x/needle.js", "needle\n");
  tree.scratch().write("home/t/.git/config", "needle\n");
  tree.scratch().write("home/t/f2/.env", "needle\n");
  tree.scratch().link("home/t/f3/link.txt", tree.scratch().path() / "home/t/f0/p0/file0.txt");
}

TEST(ContentPass, PoolGivesTheResultsOfReadingFileByFile) {
  SearchTree tree;
  generate_tree(tree);
  const std::size_t first_content_read = tree.reads_before_content("~/t") + 1;
  struct Case {
    const char* name;
    const char* query;
    std::function<SearchLimits()> limits;
    std::string_view note;
    std::size_t matches;
  };
  const auto unlimited = [] { return ticking_limits(); };
  const Case cases[] = {
      {"more matches than the caps", "needle", unlimited, kTooManyMatches, 100},
      {"query in capitals", "NEEDLE", unlimited, kTooManyMatches, 100},
      {"few matches", "rare", unlimited, {}, 40},
      {"non-ASCII query", "\xC3\x84PFEL", unlimited, {}, 40},
      {"query with a two-character lower case", "\xC4\xB0NEEDLE", unlimited, {}, 40},
      {"nothing found", "absent", unlimited, "No matches.", 0},
      {"budget with names found", "needle",
       [] {
         SearchLimits limits = ticking_limits();
         limits.budget_with_names = std::chrono::minutes(30);
         return limits;
       },
       kBudgetOut, 32},
      {"budget without names", "rare",
       [] {
         SearchLimits limits = ticking_limits();
         limits.budget_without_names = std::chrono::minutes(200);
         return limits;
       },
       kBudgetOut, 21},
      {"walked-entry cap", "needle",
       [] {
         SearchLimits limits = ticking_limits();
         limits.max_walked_entries = 60;
         return limits;
       },
       kWalkCut, 61},
      {"cancelled in the content pass", "rare",
       [first_content_read] {
         auto source = std::make_shared<std::stop_source>();
         SearchLimits limits = ticking_limits([source, first_content_read](std::size_t read) {
           if (read == first_content_read + 100) source->request_stop();
         });
         limits.cancel = source->get_token();
         return limits;
       },
       kBudgetOut, 11},
      {"cancelled in the name pass", "needle",
       [] {
         auto source = std::make_shared<std::stop_source>();
         SearchLimits limits = ticking_limits([source](std::size_t read) {
           if (read == 50) source->request_stop();
         });
         limits.cancel = source->get_token();
         return limits;
       },
       kWalkCut, 0},
  };
  for (const Case& c : cases) {
    SearchLimits alone = c.limits();
    alone.content_threads = 1;
    const json expected = tree.search("~/t", c.query, alone);
    EXPECT_EQ(expected.value("note", ""), c.note) << c.name;
    EXPECT_EQ(expected.at("matches").size(), c.matches) << c.name;
    for (std::size_t threads : kPoolSizes) {
      SearchLimits pooled = c.limits();
      pooled.content_threads = threads;
      EXPECT_EQ(tree.search("~/t", c.query, pooled), expected)
          << c.name << ", " << threads << " threads";
    }
  }
}

// More matching lines than the pool keeps for the calling thread, so that workers pause during
// the walk until the kept matches are taken.
TEST(ContentPass, MoreMatchesThanThePoolHolds) {
  SearchTree tree;
  std::string six;
  for (int i = 0; i < 6; ++i) six += "needle\n";
  for (int file = 0; file < 400; ++file) {
    tree.scratch().write("home/m/f" + std::to_string(file % 4) + "/" + std::to_string(file), six);
  }
  SearchLimits alone = ticking_limits();
  alone.content_threads = 1;
  const json expected = tree.search("~/m", "needle", alone);
  EXPECT_EQ(expected.at("note"), kTooManyMatches);
  for (std::size_t threads : kPoolSizes) {
    SearchLimits pooled = ticking_limits();
    pooled.content_threads = threads;
    EXPECT_EQ(tree.search("~/m", "needle", pooled), expected) << threads << " threads";
  }
}

// Files that the walk lists and that are then rewritten or removed while the content pass runs.
struct Change {
  const char* path;
  const char* before;
  std::optional<std::string> after;  // none: the file goes
};
const Change kChanges[] = {
    {"home/c/f3/x10.txt", "needle old\n", "needle new a\nneedle new b\n"},
    {"home/c/f4/x5.txt", "needle y\n", std::nullopt},
    {"home/c/f5/x7.txt", "plain\n", "needle z\n"},
};

void generate_changing_tree(SearchTree& tree) {
  for (int folder = 0; folder < 8; ++folder) {
    for (int file = 0; file < 25; ++file) {
      const std::string name = "f" + std::to_string(folder) + "/x" + std::to_string(file);
      tree.scratch().write("home/c/" + name + ".txt",
                           file % 4 == 0 ? "needle " + name + "\n" : "plain\n");
    }
  }
  for (const Change& change : kChanges) tree.scratch().write(change.path, change.before);
}

// Each change as the reader of one file sees it: whole, since the new text is moved in place.
void apply_changes(SearchTree& tree) {
  std::size_t n = 0;
  for (const Change& change : kChanges) {
    const fs::path target = tree.scratch().path() / change.path;
    if (change.after) {
      const fs::path staged = tree.scratch().write("staging/" + std::to_string(n++), *change.after);
      fs::rename(staged, target);
    } else {
      fs::remove(target);
    }
  }
}

std::vector<std::string> walk_order(SearchTree& tree) {
  std::vector<std::string> order;
  walk_tree((tree.scratch().path() / "home/c").string(), static_cast<std::size_t>(-1),
            [&](const WalkEntry& entry) {
              order.emplace_back(entry.relative_path);
              return WalkStep::Enter;
            });
  return order;
}

json without_folder(json result) {
  result.erase("folder");
  return result;
}

// Whichever state each changed file was read in, the pool's result must be the file-by-file
// result for those states; a file that went counts as one that is skipped.
TEST(ContentPass, FilesThatChangeOrVanishDuringTheScan) {
  SearchTree reference;
  generate_changing_tree(reference);
  std::vector<json> possible;
  for (std::size_t states = 0; states < (1u << std::size(kChanges)); ++states) {
    for (std::size_t i = 0; i < std::size(kChanges); ++i) {
      const Change& change = kChanges[i];
      const bool changed = (states >> i & 1) != 0;
      reference.scratch().write(change.path, !changed       ? std::string(change.before)
                                             : change.after ? *change.after
                                                            : std::string("\0", 1));
    }
    SearchLimits alone = ticking_limits();
    alone.content_threads = 1;
    possible.push_back(without_folder(reference.search("~/c", "needle", alone)));
  }
  generate_changing_tree(reference);

  for (std::size_t threads : {std::size_t{1}, std::size_t{4}, std::size_t{8}}) {
    SearchTree tree;
    generate_changing_tree(tree);
    ASSERT_EQ(walk_order(tree), walk_order(reference)) << "the file system lists these trees apart";
    // As the walk ends, while the pool is still reading.
    const std::size_t change_at = tree.reads_before_content("~/c") + 1;
    SearchLimits limits = ticking_limits([&tree, change_at](std::size_t read) {
      if (read == change_at) apply_changes(tree);
    });
    limits.content_threads = threads;
    const json result = without_folder(tree.search("~/c", "needle", limits));
    EXPECT_NE(std::find(possible.begin(), possible.end(), result), possible.end())
        << threads << " threads: " << result.dump();
  }
}

}  // namespace
}  // namespace zanvel::files
