// The latency history: the latest first-sound records, newest first, kept in memory and in one
// compact JSON file that is only ever replaced whole. Safe to share between threads.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zanvel::agent {

inline constexpr std::size_t kLatencyHistoryLimit = 20;
inline constexpr std::int64_t kLatencyEpoch = 978'307'200;  // 2001-01-01T00:00:00Z, Unix time

struct LatencyRecord {
  std::string id;
  double timestamp = 0;  // seconds since kLatencyEpoch
  std::string model;
  std::int64_t total_ms = 1;
  std::string phase_id;
};

enum class LatencyHistoryError { Io, Json };

std::string latency_error_text(LatencyHistoryError error);

// The record in its file form: a "cloud" record with one "cloud" phase.
nlohmann::ordered_json latency_record_json(const LatencyRecord& record);

class LatencyHistory {
 public:
  explicit LatencyHistory(std::filesystem::path path, std::vector<LatencyRecord> records = {});

  // Puts a new record for `elapsed_ms` in front, keeps 20, writes the file; the list changes
  // only once the file is in place.
  std::expected<void, LatencyHistoryError> record(const std::string& model,
                                                  std::uint64_t elapsed_ms);
  std::vector<LatencyRecord> records() const;

 private:
  std::filesystem::path path_;
  mutable std::mutex mutex_;
  std::vector<LatencyRecord> records_;
};

}  // namespace zanvel::agent
