// Measures search_files on a generated tree of 100,000 files, on the pool and on one thread: the
// whole search, which does what `grep -r -l -i -F` and `rg -l -i -F` do over the same tree in the
// same run, split into the walk and the part of the content pass after it; and how promptly a
// search returns at its content deadline and after a stop request.
// Goals: the whole search and its content pass each at most 1.0x rg and 0.5x grep, and a return
// within 50 ms of the deadline and of a stop request.
// Usage: file_search [FILES] (default 100000). The tree is removed afterwards. Exits 1 when a goal
// is missed.
#include "bench/verdict.h"
#include "core/files/file_search.h"
#include "core/util/scratch_folder.h"

#include <fmt/format.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stop_token>
#include <string>
#include <thread>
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

// Runs `args` with its output thrown away; the wall time in seconds, or -1 when it cannot start.
double time_command(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return seconds_since(start);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct SearchRuns {
  std::vector<double> name_pass;
  std::vector<double> content_pass;
  nlohmann::json last;
};

SearchRuns run_search(const HomeGuard& guard, const SearchLimits& limits, const char* query,
                      int rounds) {
  SearchRuns runs;
  for (int round = 0; round < rounds; ++round) {
    SearchTimings timings;
    runs.last = zanvel::files::search_files_in(guard, "tree", query, limits, &timings);
    runs.name_pass.push_back(seconds(timings.name_pass));
    runs.content_pass.push_back(seconds(timings.content_pass));
  }
  return runs;
}

std::vector<double> whole_search(const SearchRuns& runs) {
  std::vector<double> sums;
  for (std::size_t i = 0; i < runs.name_pass.size(); ++i) {
    sums.push_back(runs.name_pass[i] + runs.content_pass[i]);
  }
  return sums;
}

std::string summary(const nlohmann::json& result) {
  return fmt::format(
      "{} names, {} matches{}", result["names"].size(), result["matches"].size(),
      result.contains("note") ? fmt::format(" ({})", result["note"].get<std::string>()) : "");
}

SearchLimits without_deadline(std::size_t threads) {
  SearchLimits limits;
  limits.budget_without_names = limits.whole_search_limit = std::chrono::hours(1);
  limits.name_pass_limit = std::chrono::hours(1);
  limits.content_threads = threads;
  return limits;
}

// How far past a short content budget the search returns, the worst of `rounds`.
double deadline_overrun(const HomeGuard& guard, Clock::duration budget, int rounds) {
  SearchLimits limits;
  limits.budget_without_names = budget;
  const SearchRuns runs = run_search(guard, limits, kNeedle, rounds);
  const double worst = *std::max_element(runs.content_pass.begin(), runs.content_pass.end());
  fmt::print("content budget {:.0f} ms: content pass at most {:.1f} ms, {}\n",
             seconds(budget) * 1e3, worst * 1e3, summary(runs.last));
  return worst - seconds(budget);
}

// How long the search takes to return after a stop request sent `after` its start, the worst of
// `rounds`.
double cancel_delay(const HomeGuard& guard, Clock::duration after, int rounds) {
  double worst = 0;
  for (int round = 0; round < rounds; ++round) {
    std::stop_source source;
    SearchLimits limits;
    limits.cancel = source.get_token();
    Clock::time_point requested;
    std::thread canceller([&] {
      std::this_thread::sleep_for(after);
      requested = Clock::now();
      source.request_stop();
    });
    zanvel::files::search_files_in(guard, "tree", kNeedle, limits);
    const Clock::time_point returned = Clock::now();
    canceller.join();
    worst = std::max(worst, std::chrono::duration<double>(returned - requested).count());
  }
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t files = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100'000;
  constexpr int kRounds = 5;
  auto scratch = zanvel::util::ScratchFolder::create_temporary("zanvel-bench-");
  if (!scratch) return 1;
  const fs::path root = scratch->path();
  const Clock::time_point made = Clock::now();
  generate_tree(root / "tree", files);
  fmt::print("generated {} files in {:.1f} s under {}\n", files, seconds_since(made),
             root.string());

  const HomeGuard guard(root, {});
  const std::string tree = (root / "tree").string();
  const std::vector<std::string> grep = {"grep", "-r", "-l", "-i", "-F", kNeedle, tree};
  const std::vector<std::string> ripgrep = {"rg", "-l", "-i", "-F", kNeedle, tree};
  time_command(grep);  // warms the page cache for all
  std::vector<double> grep_runs;
  std::vector<double> ripgrep_runs;
  for (int round = 0; round < kRounds; ++round) {
    grep_runs.push_back(time_command(grep));
    ripgrep_runs.push_back(time_command(ripgrep));
  }
  const std::size_t threads = zanvel::files::default_content_threads();
  const SearchRuns pooled = run_search(guard, without_deadline(threads), kNeedle, kRounds);
  const SearchRuns single = run_search(guard, without_deadline(1), kNeedle, kRounds);

  const double grep_seconds = median(grep_runs);
  const double ripgrep_seconds = median(ripgrep_runs);
  const double whole = median(whole_search(pooled));
  fmt::print("medians of {} runs, no deadline (the pool reads files from the start of the walk):\n",
             kRounds);
  fmt::print(
      "  search_files, {} threads  {:.3f} s = name pass {:.3f} s + content pass {:.3f} s, {}\n",
      threads, whole, median(pooled.name_pass), median(pooled.content_pass), summary(pooled.last));
  fmt::print(
      "  search_files, 1 thread   {:.3f} s = name pass {:.3f} s + content pass {:.3f} s, {}\n",
      median(whole_search(single)), median(single.name_pass), median(single.content_pass),
      summary(single.last));
  fmt::print("  grep -r -l -i -F         {:.3f} s\n", grep_seconds);
  fmt::print("  rg -l -i -F              {:.3f} s\n", ripgrep_seconds);
  zanvel::bench::Verdicts verdicts;
  const double content = median(pooled.content_pass);
  verdicts.at_most("whole search / rg", whole / ripgrep_seconds, 1.0);
  verdicts.at_most("whole search / grep", whole / grep_seconds, 0.5);
  verdicts.at_most("content pass / rg", content / ripgrep_seconds, 1.0);
  verdicts.at_most("content pass / grep", content / grep_seconds, 0.5);

  const Clock::time_point start = Clock::now();
  const nlohmann::json bounded = zanvel::files::search_files_in(guard, "tree", kNeedle);
  fmt::print("default limits: whole call {:.3f} s (deadline {} s), {}\n", seconds_since(start),
             seconds(SearchLimits{}.whole_search_limit), summary(bounded));
  const double overrun = deadline_overrun(guard, std::chrono::milliseconds(10), kRounds);
  verdicts.at_most("return past the content deadline", overrun * 1e3, 50, " ms");
  const auto cancel_after =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(whole / 2));
  verdicts.at_most("return after a stop request", cancel_delay(guard, cancel_after, kRounds) * 1e3, 50, " ms");
  return verdicts.exit_code();
}

