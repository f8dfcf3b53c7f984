// What every benchmark prints for a figure with a goal: the figure, its goal and "met" or
// "MISSED" on one line (bench/run-all.sh gathers these lines), and the exit status that says
// whether any goal was missed. Also the medians and alternating rounds the comparisons use.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace zanvel::bench {

class Verdicts {
 public:
  // A figure that must stay at or under `limit`.
  bool at_most(std::string_view figure, double value, double limit, std::string_view unit = "x") {
    return report(figure, value, unit, fmt::format("at most {}{}", limit, unit), value <= limit);
  }

  bool all_met() const { return missed_ == 0; }
  int exit_code() const { return all_met() ? 0 : 1; }

 private:
  bool report(std::string_view figure, double value, std::string_view unit, const std::string& goal, bool met) {
    fmt::print("{:<52} {:>10.3f}{:<3} (goal {}): {}\n", figure, value, unit, goal, met ? "met" : "MISSED");
    std::fflush(stdout);
    if (!met) ++missed_;
    return met;
  }

  int missed_ = 0;
};

inline double median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

// The median of a[i] / b[i]: each pair was taken in the same round, so a change of the
// machine's load between rounds cancels out.
inline double paired_ratio(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) ratios.push_back(a[i] / b[i]);
  return median(std::move(ratios));
}

// Runs every contender once a round, in an order that turns by one each round, for `rounds`
// rounds; returns each one's times in milliseconds, one a round.
inline std::vector<std::vector<double>> alternating_rounds(int rounds,
                                                           const std::vector<std::function<void()>>& contenders) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<double>> times(contenders.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < contenders.size(); ++k) {
      const std::size_t index = (k + static_cast<std::size_t>(round)) % contenders.size();
      const auto start = Clock::now();
      contenders[index]();
      times[index].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
  }
  return times;
}

}  // namespace zanvel::bench
