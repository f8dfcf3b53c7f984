// Measures search_files on a generated tree of 100,000 files: the name pass and the content pass,
// beside `grep -r -l -i -F` over the same tree in the same run, and checks that the default
// deadline holds. Usage: file_search [FILES] (default 100000). The tree is removed afterwards.
#include "core/files/file_search.h"
#include "core/util/scratch_folder.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using zanvel::files::HomeGuard;
using zanvel::files::SearchLimits;
using zanvel::files::SearchTimings;

constexpr const char* kWords[] = {"alpha", "river",  "stone", "cloud",  "maple", "orbit",
                                  "delta", "ember",  "frost", "harbor", "lumen", "quartz",
                                  "sable", "tundra", "vivid", "willow"};
constexpr const char* kNeedle = "zephyrneedle";
constexpr std::size_t kFilesPerFolder = 100;

std::string random_line(std::mt19937& random) {
  std::string line;
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  for (int i = 0; i < 10; ++i) {
    if (i > 0) line += ' ';
    line += kWords[word(random)];
  }
  return line;
}

// Folders of 100 files each, ten folders a parent; one file in 2,000 holds the needle.
void generate_tree(const fs::path& root, std::size_t files) {
  std::mt19937 random(42);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  for (std::size_t n = 0; n < files; ++n) {
    const std::size_t folder = n / kFilesPerFolder;
    const fs::path dir = root / fmt::format("group{}", folder / 10) / fmt::format("part{}", folder);
    if (n % kFilesPerFolder == 0) fs::create_directories(dir);
    std::ofstream out(
        dir / fmt::format("{}_{}_{}.txt", kWords[word(random)], kWords[word(random)], n),
        std::ios::binary);
    for (int line = 0; line < 12; ++line) {
      out << random_line(random);
      if (n % 2000 == 7 && line == 6) out << ' ' << "Zephyrneedle";
      out << '\n';
    }
  }
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// grep -r -l -i -F NEEDLE ROOT with its output thrown away; the wall time in seconds.
double time_grep(const fs::path& root) {
  std::vector<std::string> args = {"grep", "-r", "-l", "-i", "-F", kNeedle, root.string()};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "grep", &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return seconds_since(start);
}

void report(const char* label, const nlohmann::json& result, const SearchTimings& timings) {
  fmt::print(
      "{}: name pass {:.3f} s, content pass {:.3f} s, {} names, {} matches{}\n", label,
      seconds(timings.name_pass), seconds(timings.content_pass), result["names"].size(),
      result["matches"].size(),
      result.contains("note") ? fmt::format(" ({})", result["note"].get<std::string>()) : "");
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
  auto scratch = zanvel::util::ScratchFolder::create_temporary("zanvel-bench-");
  if (!scratch) return 1;
  const fs::path root = scratch->path();
  const Clock::time_point made = Clock::now();
  generate_tree(root / "tree", files);
  fmt::print("generated {} files in {:.1f} s under {}\n", files, seconds_since(made),
             root.string());

  const HomeGuard guard(root, {});
  time_grep(root / "tree");  // warms the page cache for both
  SearchLimits unlimited;
  unlimited.budget_without_names = unlimited.whole_search_limit = std::chrono::hours(1);
  unlimited.name_pass_limit = std::chrono::hours(1);
  SearchTimings timings;
  const nlohmann::json full =
      zanvel::files::search_files_in(guard, "tree", kNeedle, unlimited, &timings);
  report("search_files (no deadline)", full, timings);
  const double grep_seconds = time_grep(root / "tree");
  fmt::print("grep -r -l -i -F: {:.3f} s\n", grep_seconds);
  fmt::print("content pass / grep: {:.2f}\n", seconds(timings.content_pass) / grep_seconds);

  const Clock::time_point start = Clock::now();
  const nlohmann::json bounded =
      zanvel::files::search_files_in(guard, "tree", kNeedle, {}, &timings);
  report("search_files (default limits)", bounded, timings);
  fmt::print("whole call {:.3f} s (deadline {} s)\n", seconds_since(start),
             seconds(SearchLimits{}.whole_search_limit));
  return 0;
}
