// What every benchmark prints for a figure with a goal: the figure, its goal and "met" or
// "MISSED" on one line (bench/run-all.sh gathers these lines), and the exit status that says
// whether any goal was missed. Also the medians and alternating rounds the comparisons use.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace zanvel::bench {

// The median of a set of rounds and where it lies with 95 % confidence: the order statistics
// n/2 -+ 0.98 sqrt(n) (the binomial's normal approximation). When that interval is within 7 % of
// the median (10 % over the square root of 2), two runs of as many rounds agree within 10 %.
struct MedianSpread {
  double median = 0;
  double low = 0;
  double high = 0;
  std::size_t rounds = 0;
};

inline MedianSpread median_spread(std::vector<double> samples) {
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  const double n = static_cast<double>(samples.size());
  const double half_width = 0.98 * std::sqrt(n);
  const auto low = static_cast<std::size_t>(std::max(0.0, std::floor(n / 2 - half_width)));
  const auto high = static_cast<std::size_t>(std::min(n - 1, std::ceil(n / 2 + half_width)));
  return {samples[samples.size() / 2], samples[low], samples[high], samples.size()};
}

// At or under `limit`: a figure equal to it but for the rounding of the division that made it
// (8.4 / 2.8 is 3.0000000000000004) is at it.
inline bool at_or_under(double value, double limit) { return value <= limit + 1e-9 * std::abs(limit); }

class Verdicts {
 public:
  // A figure that must stay at or under `limit`.
  bool at_most(std::string_view figure, double value, double limit, std::string_view unit = "x") {
    return report(figure, value, unit, fmt::format("at most {}{}", limit, unit), at_or_under(value, limit));
  }

  // A figure that must stay at or under `limit` times its floor, both taken in the same run: the
  // ratio is judged, with both figures in `unit` printed beside it. A floor that is not above zero
  // is no floor, and the goal is missed.
  bool ratio_at_most(std::string_view figure, double value, double floor, double limit, std::string_view unit) {
    const double ratio = floor > 0 ? value / floor : 0;
    return report(figure, ratio, "x",
                  fmt::format("at most {}x; {:.2f}{} against its floor's {:.2f}{}", limit, value, unit, floor, unit),
                  floor > 0 && at_or_under(ratio, limit));
  }

  // The median of rounds' figures that must stay at or under `limit`, printed with its spread.
  bool median_at_most(std::string_view figure, const std::vector<double>& rounds, double limit,
                      std::string_view unit = "x") {
    const MedianSpread spread = median_spread(rounds);
    return report(figure, spread.median, unit,
                  fmt::format("at most {}{}; median of {} rounds, 95 % within {:.3f} to {:.3f}", limit, unit,
                              spread.rounds, spread.low, spread.high),
                  spread.rounds > 0 && at_or_under(spread.median, limit));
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
