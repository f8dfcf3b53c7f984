// The activity store activity.sqlite in the home folder: the snapshots of the activity timeline
// and the chronicle's day summaries, with their full-text indexes. One connection behind a lock;
// every operation holds it from start to end, so the store may be shared between threads.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/mcp/db.h"

namespace zanvel::capture {

class ActivityStore {
 public:
  ActivityStore(std::filesystem::path path, mcp::db::Connection connection)
      : path_(std::move(path)), connection_(std::move(connection)) {}

  const std::filesystem::path& path() const { return path_; }
  // Runs `body` with the connection under the store's lock.
  template <typename Body>
  auto with_connection(Body&& body) {
    std::lock_guard lock(mutex_);
    return body(connection_.get());
  }

 private:
  std::filesystem::path path_;
  std::mutex mutex_;
  mcp::db::Connection connection_;
};

// One sighting of what the user works on, as the capture service builds it.
struct SnapshotSighting {
  bool continuation = false;
  double previous_at = 0;
  std::string app, title, url, domain, content, focused_role, focused_name;
  std::string fingerprint;
  double now = 0;
  bool identical = false;
};

// 64 lower-case hex digits of SHA-256 over ["app","title","url","domain","content"].
std::string snapshot_fingerprint(std::string_view app, std::string_view title, std::string_view url,
                                 std::string_view domain, std::string_view content);

}  // namespace zanvel::capture

namespace zanvel::capture::store {

// Creates (owner-only) or opens activity.sqlite, runs the schema script and the migration.
std::expected<std::shared_ptr<ActivityStore>, std::string> open(const std::filesystem::path& home);

// Writes or merges one sighting; failures are logged.
void record_snapshot(ActivityStore& store, const SnapshotSighting& sighting);

// The rows of a statement without parameters; empty when it cannot be prepared or has any.
std::vector<nlohmann::json> query_rows(ActivityStore& store, std::string_view sql);

}  // namespace zanvel::capture::store
