// What a process tree costs while it sits idle, read from /proc: context switches of every
// thread (voluntary and not), the threads created during a span, and CPU time. A span samples the
// tree at its start and end and looks for new threads every 10 ms in between; a thread created
// and ended between two looks is missed, so "threads created" is a lower bound.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace zanvel::bench {

struct ThreadSample {
  std::string process;  // the process's command name
  std::string name;     // the thread's name; the process's first thread is "<name> (main)"
  long long switches = 0;
  long long cpu_ticks = 0;
};

using TreeSample = std::map<std::pair<int, int>, ThreadSample>;  // (pid, tid)

inline std::string read_first_line(const std::string& path) {
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

inline std::vector<int> numbered_entries(const std::string& folder) {
  std::vector<int> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return found;
  while (dirent* entry = ::readdir(dir)) {
    const int number = std::atoi(entry->d_name);
    if (number > 0) found.push_back(number);
  }
  ::closedir(dir);
  return found;
}

// `root` and every process below it.
inline std::vector<int> process_tree(int root) {
  std::vector<int> tree;
  std::vector<int> pending{root};
  while (!pending.empty()) {
    const int pid = pending.back();
    pending.pop_back();
    tree.push_back(pid);
    for (int tid : numbered_entries(fmt::format("/proc/{}/task", pid))) {
      std::istringstream children(read_first_line(fmt::format("/proc/{}/task/{}/children", pid, tid)));
      for (int child; children >> child;) pending.push_back(child);
    }
  }
  return tree;
}

// A trailing number is folded ("zanvel-rt-3" -> "zanvel-rt-N"), so that a pool reads as one row.
inline std::string folded_name(const std::string& name) {
  std::size_t end = name.size();
  while (end > 0 && name[end - 1] >= '0' && name[end - 1] <= '9') --end;
  return end < name.size() && end > 0 ? name.substr(0, end) + "N" : name;
}

inline std::optional<ThreadSample> sample_thread(int pid, int tid, const std::string& process) {
  std::ifstream status(fmt::format("/proc/{}/task/{}/status", pid, tid));
  ThreadSample sample{process, "", 0, 0};
  bool read = false;
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("Name:")) sample.name = line.substr(line.find_first_not_of(" \t", 5));
    if (line.starts_with("voluntary_ctxt_switches:") || line.starts_with("nonvoluntary_ctxt_switches:")) {
      sample.switches += std::stoll(line.substr(line.find(':') + 1));
      read = true;
    }
  }
  if (!read) return std::nullopt;
  const std::string stat = read_first_line(fmt::format("/proc/{}/task/{}/stat", pid, tid));
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  for (int index = 3; rest >> field; ++index) {
    if (index == 14 || index == 15) sample.cpu_ticks += std::stoll(field);
    if (index == 15) break;
  }
  sample.name = tid == pid ? sample.name + " (main)" : folded_name(sample.name);
  return sample;
}

inline TreeSample sample_tree(int root) {
  TreeSample tree;
  for (int pid : process_tree(root)) {
    const std::string process = read_first_line(fmt::format("/proc/{}/comm", pid));
    for (int tid : numbered_entries(fmt::format("/proc/{}/task", pid))) {
      if (auto sample = sample_thread(pid, tid, process)) tree.emplace(std::pair{pid, tid}, std::move(*sample));
    }
  }
  return tree;
}

// Process-wide CPU ticks: its threads' and its ended threads' time together.
inline long long process_cpu_ticks(int pid) {
  const std::string stat = read_first_line(fmt::format("/proc/{}/stat", pid));
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long long ticks = 0;
  for (int index = 3; rest >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stoll(field);
    if (index == 15) break;
  }
  return ticks;
}

// The sum of the `fields` of `pid`'s memory summary, in MiB.
inline double rollup_mib(int pid, std::initializer_list<std::string_view> fields) {
  std::ifstream rollup(fmt::format("/proc/{}/smaps_rollup", pid));
  double kib = 0;
  for (std::string line; std::getline(rollup, line);) {
    for (std::string_view field : fields) {
      if (line.starts_with(field)) kib += std::stod(line.substr(field.size()));
    }
  }
  return kib / 1024.0;
}

// Proportional set size of `pid`, in MiB.
inline double pss_mib(int pid) { return rollup_mib(pid, {"Pss:"}); }

// What `pid` alone holds (unique set size), in MiB: unlike its PSS, no other program's use of
// the same library pages changes it.
inline double uss_mib(int pid) { return rollup_mib(pid, {"Private_Clean:", "Private_Dirty:"}); }

struct ThreadRow {
  std::string process;
  std::string name;
  int threads = 0;
  double switches_per_second = 0;  // all the row's threads together
};

struct SpanFigures {
  double seconds = 0;
  std::vector<ThreadRow> rows;  // busiest first
  double switches_per_second = 0;
  int threads_created = 0;
  std::map<std::string, int> created_names;  // of the threads created, by folded name
  int created_in_engine = 0;  // of the threads created, those in the web engine's processes
  double cpu_percent = 0;  // of one core, the whole tree
  double pss_mib = 0;      // the whole tree, at the end

  // The busiest one thread of a row named `name` in any process: its switches a second.
  double per_thread(const std::string& name) const {
    for (const auto& row : rows) {
      if (row.name == name) return row.switches_per_second / row.threads;
    }
    return 0;
  }
};

// One tree's figures over a span: begun at the span's start, looked at while it runs, finished
// at its end.
class TreeSpan {
 public:
  explicit TreeSpan(int root) : root_(root), start_(sample_tree(root)) {
    for (int pid : process_tree(root_)) cpu_start_[pid] = process_cpu_ticks(pid);
    for (const auto& [key, sample] : start_) seen_.insert(key);
  }

  void look() {
    for (int pid : process_tree(root_)) {
      for (int tid : numbered_entries(fmt::format("/proc/{}/task", pid))) {
        if (seen_.insert({pid, tid}).second) {
          ++created_;
          if (read_first_line(fmt::format("/proc/{}/comm", pid)).starts_with("WebKit")) ++created_in_engine_;
          const std::string name = read_first_line(fmt::format("/proc/{}/task/{}/comm", pid, tid));
          ++created_names_[folded_name(name.empty() ? "(ended)" : name)];
        }
      }
    }
  }

  SpanFigures finish(double seconds) const {
    const TreeSample end = sample_tree(root_);
    SpanFigures figures;
    figures.seconds = seconds;
    std::map<std::pair<std::string, std::string>, ThreadRow> rows;
    long long switches = 0;
    for (const auto& [key, sample] : end) {
      const auto before = start_.find(key);
      const long long delta = sample.switches - (before == start_.end() ? 0 : before->second.switches);
      auto& row = rows[{sample.process, sample.name}];
      row.process = sample.process;
      row.name = sample.name;
      ++row.threads;
      row.switches_per_second += static_cast<double>(delta);
      switches += delta;
    }
    long long ticks = 0;
    for (int pid : process_tree(root_)) {
      const auto before = cpu_start_.find(pid);
      ticks += process_cpu_ticks(pid) - (before == cpu_start_.end() ? 0 : before->second);
      figures.pss_mib += pss_mib(pid);
    }
    for (auto& [key, row] : rows) {
      row.switches_per_second /= seconds;
      figures.rows.push_back(row);
    }
    std::sort(figures.rows.begin(), figures.rows.end(),
              [](const ThreadRow& a, const ThreadRow& b) { return a.switches_per_second > b.switches_per_second; });
    figures.switches_per_second = static_cast<double>(switches) / seconds;
    figures.threads_created = created_;
    figures.created_names = created_names_;
    figures.created_in_engine = created_in_engine_;
    figures.cpu_percent = 100.0 * static_cast<double>(ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)) / seconds;
    return figures;
  }

 private:
  int root_;
  TreeSample start_;
  std::map<int, long long> cpu_start_;
  std::set<std::pair<int, int>> seen_;
  int created_ = 0;
  int created_in_engine_ = 0;
  std::map<std::string, int> created_names_;
};

// Measures the trees of `roots` together over `span`; `on_look` runs at each look.
template <class OnLook>
std::vector<SpanFigures> measure_span(const std::vector<int>& roots, std::chrono::milliseconds span, OnLook on_look) {
  std::vector<TreeSpan> trees;
  for (int root : roots) trees.emplace_back(root);
  const auto began = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - began < span) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (auto& tree : trees) tree.look();
    on_look();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::vector<SpanFigures> figures;
  for (const auto& tree : trees) figures.push_back(tree.finish(seconds));
  return figures;
}

}  // namespace zanvel::bench
