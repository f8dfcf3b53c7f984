// The per-user install as a user gets it: zanvel-setup "/S" into a fresh scratch HOME and
// "/uninstall" again, each as a process, beside the durable copy of the same files (`cp -a`,
// then `sync` of each copied file) and its `rm -rf`, in the same rounds (medians of paired ratios).
// Goals: the install at most 1.5x the durable copy; install and uninstall at most 2x the copy and
// its removal.
// Run: build/bench/setup_install [rounds]
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "bench/verdict.h"
#include "build_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

int run(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
  std::vector<char*> argv, envp;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.empty() ? environ : envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> user_environment(const fs::path& home) {
  return {"PATH=/usr/bin:/bin", "HOME=" + home.string(), "XDG_DATA_HOME=" + (home / ".local/share").string(),
          "XDG_CONFIG_HOME=" + (home / ".config").string(), "XDG_STATE_HOME=" + (home / ".local/state").string()};
}

double timed(const std::function<bool()>& step) {
  const auto start = Clock::now();
  if (!step()) {
    std::fprintf(stderr, "setup_install: a step failed\n");
    std::exit(2);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

fs::path scratch_folder(const fs::path& parent, const char* name) {
  std::string pattern = (parent / (std::string(name) + ".XXXXXX")).string();
  return fs::path(::mkdtemp(pattern.data()));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  const fs::path base = scratch_folder(fs::temp_directory_path(), "zanvel-setup-bench");
  // The files an install places, as a tree to copy.
  const fs::path reference = base / "reference";
  fs::create_directories(reference);
  if (run({ZANVEL_SETUP, "/S"}, user_environment(reference)) != 0) {
    std::fprintf(stderr, "setup_install: the reference install failed\n");
    return 2;
  }
  std::vector<std::string> copied_files;
  std::vector<double> install, uninstall, copy, removal;
  for (int round = 0; round < rounds; ++round) {
    const auto setup_round = [&] {
      const fs::path home = base / fmt::format("home-{}", round);
      fs::create_directories(home);
      install.push_back(timed([&] { return run({ZANVEL_SETUP, "/S"}, user_environment(home)) == 0; }));
      const fs::path setup_copy = home / ".local/lib/zanvel/zanvel-setup";
      uninstall.push_back(timed([&] { return run({setup_copy.string(), "/uninstall"}, user_environment(home)) == 0; }));
      fs::remove_all(home);
    };
    const auto copy_round = [&] {
      const fs::path target = base / fmt::format("copy-{}", round);
      copy.push_back(timed([&] {
        if (run({"cp", "-a", reference.string(), target.string()}, {}) != 0) return false;
        std::vector<std::string> sync_args = {"sync"};
        for (const auto& entry : fs::recursive_directory_iterator(target)) {
          if (entry.is_regular_file()) sync_args.push_back(entry.path().string());
        }
        return run(sync_args, {}) == 0;
      }));
      removal.push_back(timed([&] { return run({"rm", "-rf", target.string()}, {}) == 0; }));
    };
    if (round % 2 == 0) {
      setup_round();
      copy_round();
    } else {
      copy_round();
      setup_round();
    }
  }
  fs::remove_all(base);
  std::vector<double> cycle, copy_cycle;
  for (std::size_t i = 0; i < install.size(); ++i) {
    cycle.push_back(install[i] + uninstall[i]);
    copy_cycle.push_back(copy[i] + removal[i]);
  }
  fmt::print("medians over {} rounds: install {:.1f} ms, uninstall {:.1f} ms, durable copy {:.1f} ms, rm -rf {:.1f} ms\n",
             rounds, zanvel::bench::median(install), zanvel::bench::median(uninstall), zanvel::bench::median(copy),
             zanvel::bench::median(removal));
  zanvel::bench::Verdicts verdicts;
  verdicts.at_most("install / durable copy", zanvel::bench::paired_ratio(install, copy), 1.5);
  verdicts.at_most("install + uninstall / copy + rm -rf", zanvel::bench::paired_ratio(cycle, copy_cycle), 2.0);
  return verdicts.exit_code();
}
