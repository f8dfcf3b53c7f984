#include "app/selftest/capture_live.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "app/startup/platform_ports.h"
#include "core/capture/selftest.h"
#include "core/capture/service.h"
#include "core/chat/records.h"
#include "core/mcp/activity.h"
#include "core/runtime/timer.h"
#include "core/util/launch_environment.h"
#include "core/util/spawn_program.h"

namespace zanvel::selftest::capture_live {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPassPhrase = "MarbleCanyonWhistle362";
constexpr int kWaitTries = 16;
constexpr std::chrono::milliseconds kWaitStep{500};
constexpr std::chrono::milliseconds kPasswordWait{2200};

// A started fixture program; dropping it kills the program and waits for its end.
class FixtureProcess {
 public:
  static std::expected<FixtureProcess, std::string> start(const std::vector<std::string>& argv) {
    util::SpawnSetup setup;
    for (int fd : {0, 1, 2}) setup.null_to(fd, fd == 0 ? O_RDONLY : O_WRONLY);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    util::LaunchEnvironment environment;
    auto pid = util::spawn_program(args[0], args.data(), environment.get(), setup);
    if (!pid) return std::unexpected(fmt::format("{}: {}", argv[0], std::strerror(pid.error())));
    return FixtureProcess(*pid);
  }
  FixtureProcess(FixtureProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  FixtureProcess& operator=(FixtureProcess&&) = delete;
  ~FixtureProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

 private:
  explicit FixtureProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_;
};

fs::path fixture_program(const std::string& name) {
  std::error_code error;
  return fs::read_symlink("/proc/self/exe", error).parent_path() / name;
}

// Runs `sql` with ?1, ?2... bound to `params` under the store's lock, calling `row` for each
// result row; a statement that cannot be prepared gives no rows.
template <class Row>
void each_row(capture::ActivityStore& store, const char* sql, const std::vector<std::string>& params, Row row) {
  store.with_connection([&](sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return;
    for (std::size_t i = 0; i < params.size(); ++i) {
      sqlite3_bind_text(statement, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
    sqlite3_finalize(statement);
  });
}

// This run's rows: their titles start with the fixture name.
constexpr const char* kRunRows =
    "SELECT app, sighting_count FROM snapshots WHERE substr(window_title, 1, length(?1)) = ?1";

// This run's snapshot rows once they span `apps` apps and one was seen `sightings` times, or
// after the last try.
runtime::asio::awaitable<std::size_t> wait_for_captures(capture::ActivityStore& store, const std::string& name,
                                                        std::size_t apps, std::int64_t sightings) {
  std::size_t rows = 0;
  for (int attempt = 0; attempt < kWaitTries; ++attempt) {
    co_await runtime::sleep_for(kWaitStep);
    std::set<std::string> seen_apps;
    std::int64_t most = 0;
    rows = 0;
    each_row(store, kRunRows, {name}, [&](sqlite3_stmt* row) {
      ++rows;
      seen_apps.insert(reinterpret_cast<const char*>(sqlite3_column_text(row, 0)));
      if (sqlite3_column_type(row, 1) == SQLITE_INTEGER) most = std::max<std::int64_t>(most, sqlite3_column_int64(row, 1));
    });
    if (seen_apps.size() >= apps && most >= sightings) co_return rows;
  }
  co_return rows;
}

// Whether the pass phrase is in any text column, or in the full-text index, of this run's rows.
bool secret_leaked(capture::ActivityStore& store, const std::string& name) {
  bool leaked = false;
  const auto found = [&](sqlite3_stmt* row) { leaked = leaked || sqlite3_column_int64(row, 0) > 0; };
  each_row(store,
           "SELECT count(*) FROM snapshots WHERE substr(window_title, 1, length(?2)) = ?2 AND "
           "(instr(content, ?1) OR instr(app, ?1) OR instr(window_title, ?1) OR instr(url, ?1) OR "
           "instr(domain, ?1) OR instr(fingerprint, ?1))",
           {kPassPhrase, name}, found);
  each_row(store,
           "SELECT count(*) FROM snapshots_fts WHERE snapshots_fts MATCH ?1 AND rowid IN "
           "(SELECT snapshot_id FROM snapshots WHERE substr(window_title, 1, length(?2)) = ?2)",
           {fmt::format("\"{}\"", kPassPhrase), name}, found);
  return leaked;
}

std::size_t fts_hits(const fs::path& home, const std::string& name) {
  const auto found = mcp::activity::search_snapshots_fts(home, name, 1);
  if (!found.is_object() || !found.contains("snapshots") || !found["snapshots"].is_array()) return 0;
  return found["snapshots"].size();
}

std::expected<void, std::string> write_document(const fs::path& folder, const fs::path& document) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return std::unexpected("create fixture dir: " + error.message());
  std::ofstream out(document, std::ios::binary);
  out << capture::selftest::kFixtureText;
  out.close();
  if (!out) return std::unexpected("write fixture doc: " + document.string());
  return {};
}

bool fail(const std::string& message) {
  std::cout << "capture-live: " << message << "\n";
  return false;
}

}  // namespace

boost::asio::awaitable<bool> run(SelftestContext context) {
  auto ports = app::platform_ports();
  if (!ports || !ports->activity->presence().desktop_open) co_return fail("requires an unlocked desktop session");
  auto store = capture::store::open(context.home);
  if (!store) co_return fail("could not open CaptureService");
  auto service = capture::CaptureService::create(
      {.home = context.home, .store = *store, .port = ports->activity, .chronicle_model = nullptr,
       .own_pid = static_cast<std::uint32_t>(::getpid())});
  const std::string name = fmt::format("{} {}", capture::selftest::kFixturePrefix, chat::new_uuid().substr(0, 8));
  const fs::path folder = context.home / name;
  const fs::path document = folder / (name + ".txt");
  if (auto written = write_document(folder, document); !written) co_return fail(written.error());
  std::error_code ignored;
  bool leaked = false;
  {
    auto editor = FixtureProcess::start({fixture_program("zanvel-fixture-editor"), "--log",
                                         (folder / "editor.log").string(), "--editor", name + ".txt", document.string()});
    if (!editor) co_return fail("spawn editor fixture: " + editor.error());
    service->start(*context.runtime, name);
    const std::size_t editor_rows = co_await wait_for_captures(**store, name, 1, 2);
    std::cout << fmt::format("capture-live: editor fixture captures observed={}\n", editor_rows);
  }
  {
    auto folder_window = FixtureProcess::start({fixture_program("zanvel-fixture-folder"), "--log",
                                                (folder / "folder.log").string(), "--folder", name, name + ".txt"});
    if (!folder_window) {
      service->stop();
      fs::remove_all(folder, ignored);
      co_return fail("folder fixture failed to launch");
    }
    const std::size_t folder_rows = co_await wait_for_captures(**store, name, 2, 2);
    std::cout << fmt::format("capture-live: folder fixture captures observed={}\n", folder_rows);
  }
  bool vault_shown = false;
  {
    auto vault = FixtureProcess::start({fixture_program("zanvel-desktop-fixture"), "--log",
                                        (folder / "vault.log").string(), "--password", name + " Vault", kPassPhrase});
    vault_shown = vault.has_value();
    if (vault_shown) co_await runtime::sleep_for(kPasswordWait);
  }
  if (vault_shown) {
    leaked = secret_leaked(**store, name);
    std::cout << fmt::format("capture-live: password fixture leaked={}\n", leaked);
  }
  service->stop();
  const bool snapshots = capture::selftest::check_snapshots(**store, name);
  const std::size_t hits = fts_hits(context.home, name);
  std::cout << fmt::format("capture-live: fts_hits={} secret_leaked={}\n", hits, leaked);
  fs::remove_all(folder, ignored);
  co_return !leaked && snapshots && hits >= 2;
}

}  // namespace zanvel::selftest::capture_live
