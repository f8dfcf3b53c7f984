#include "core/agent/latency_history.h"

#include <chrono>
#include <cmath>
#include <limits>

#include "core/chat/records.h"
#include "core/json/writer.h"
#include "core/util/atomic_write.h"

namespace zanvel::agent {

namespace {

std::int64_t total_ms_for(std::uint64_t elapsed_ms) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (elapsed_ms == 0) {
    return 1;
  }
  return static_cast<std::int64_t>(std::min(elapsed_ms, kMax));
}

double seconds_since_epoch() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return std::chrono::duration<double>(since).count() - static_cast<double>(kLatencyEpoch);
}

}  // namespace

std::string latency_error_text(LatencyHistoryError error) {
  return error == LatencyHistoryError::Io ? "latency history I/O failed"
                                          : "latency history JSON is invalid";
}

nlohmann::ordered_json latency_record_json(const LatencyRecord& record) {
  nlohmann::ordered_json phase;
  phase["id"] = record.phase_id;
  phase["kind"] = "cloud";
  phase["startMs"] = 0;
  phase["durationMs"] = record.total_ms;
  nlohmann::ordered_json out;
  out["id"] = record.id;
  out["timestamp"] = std::isfinite(record.timestamp) ? nlohmann::ordered_json(record.timestamp)
                                                     : nlohmann::ordered_json(nullptr);
  out["mode"] = "cloud";
  out["model"] = record.model;
  out["totalMs"] = record.total_ms;
  out["phases"] = nlohmann::ordered_json::array({phase});
  return out;
}

LatencyHistory::LatencyHistory(std::filesystem::path path, std::vector<LatencyRecord> records)
    : path_(std::move(path)), records_(std::move(records)) {}

std::expected<void, LatencyHistoryError> LatencyHistory::record(const std::string& model,
                                                                std::uint64_t elapsed_ms) {
  LatencyRecord fresh{chat::new_uuid(), seconds_since_epoch(), model, total_ms_for(elapsed_ms),
                      chat::new_uuid()};
  std::lock_guard lock(mutex_);
  std::vector<LatencyRecord> next{std::move(fresh)};
  for (std::size_t i = 0; i < records_.size() && next.size() < kLatencyHistoryLimit; ++i) {
    next.push_back(records_[i]);
  }
  auto list = nlohmann::ordered_json::array();
  for (const auto& record : next) {
    list.push_back(latency_record_json(record));
  }
  if (!util::atomic_write::write_file_atomic(path_, json::write_compact(list))) {
    return std::unexpected(LatencyHistoryError::Io);
  }
  records_ = std::move(next);
  return {};
}

std::vector<LatencyRecord> LatencyHistory::records() const {
  std::lock_guard lock(mutex_);
  return records_;
}

}  // namespace zanvel::agent
