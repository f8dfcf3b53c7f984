// Measures the proactive scheduler's tick on a proactive.json of 10,000 reminders: an idle tick
// (nothing due) beside a bare read, parse and scan of the same file, and a tick that delivers one
// due reminder beside that bare pass plus writing the changed file atomically.
// Goals: each tick at most 1.3x its bare counterpart. Exits 1 when a goal is missed.
#include "bench/verdict.h"
#include "core/proactive/scheduler.h"
#include "core/proactive/store.h"
#include "core/proactive/store_data.h"
#include "core/runtime/runtime.h"
#include "core/util/atomic_write.h"
#include "core/util/scratch_folder.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace zanvel;

constexpr int kReminders = 10'000;
constexpr double kNow = 1'900'000'000;

class CountingSink final : public proactive::ProactiveSink {
 public:
  void deliver(const std::string&) override { ++delivered; }
  int delivered = 0;
};

proactive::StoreData reminders(bool one_due) {
  proactive::StoreData data;
  data.settings.nudges = false;
  for (int i = 0; i < kReminders; ++i) {
    const double at = one_due && i == kReminders / 2 ? kNow - 5 : kNow + 3600 + i;
    data.reminders.push_back({fmt::format("r{}", i), fmt::format("Reminder number {}", i), at, "none", std::nullopt, false});
  }
  return data;
}

void write(const fs::path& path, const proactive::StoreData& data) {
  (void)util::atomic_write::write_private_file(path, proactive::serialize_store_data(data));
}

// What any tick must do at least: read the file, parse it and find the due reminders.
std::size_t bare_scan(const fs::path& path, proactive::StoreData* out = nullptr) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  auto data = proactive::parse_store_data(bytes);
  if (!data) return 0;
  std::size_t due = 0;
  for (const auto& reminder : data->reminders) due += reminder.at <= kNow ? 1 : 0;
  if (out) *out = std::move(*data);
  return due;
}

// The bare pass, then the due reminder taken out and the file written again.
std::size_t bare_delivery(const fs::path& path) {
  proactive::StoreData data;
  const std::size_t due = bare_scan(path, &data);
  std::erase_if(data.reminders, [](const proactive::Reminder& r) { return r.at <= kNow; });
  write(path, data);
  return due;
}

}  // namespace

int main() {
  auto scratch = util::ScratchFolder::create_temporary("zanvel-proactive-tick-");
  auto runtime = runtime::Runtime::create({.workers = 1, .blocking_threads = 1});
  if (!scratch || !runtime) {
    fmt::print(stderr, "proactive_tick: no scratch folder or runtime\n");
    return 2;
  }
  const fs::path idle_file = scratch->path() / "idle.json";
  const fs::path due_file = scratch->path() / "due.json";
  const fs::path bare_file = scratch->path() / "bare.json";
  const proactive::StoreData idle = reminders(false);
  const proactive::StoreData due = reminders(true);
  write(idle_file, idle);
  auto idle_store = proactive::open_store(scratch->path(), idle_file);
  auto due_store = proactive::open_store(scratch->path(), due_file);
  auto sink = std::make_shared<CountingSink>();
  idle_store->set_model(sink, nullptr);
  due_store->set_model(sink, nullptr);

  const auto tick = [&](std::shared_ptr<proactive::ProactiveStore> store) {
    (*runtime)->block_on(proactive::scheduler::tick(std::move(store), kNow));
  };
  std::size_t found = 0;
  const auto idle_times = bench::alternating_rounds(
      31, {[&] { tick(idle_store); }, [&] { found += bare_scan(idle_file); }});
  if (sink->delivered != 0 || found != 0) {
    fmt::print(stderr, "proactive_tick: the idle file delivered something\n");
    return 2;
  }

  // Each delivering round starts from a file with one due reminder; the rewrite is not timed, and
  // the tick comes once its times have settled, as a due reminder's file has long before.
  std::vector<double> delivering;
  std::vector<double> bare;
  for (int round = 0; round < 31; ++round) {
    write(due_file, due);
    write(bare_file, due);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const auto one = [](const std::function<void()>& work) {
      const auto start = std::chrono::steady_clock::now();
      work();
      return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    if (round % 2 == 0) {
      delivering.push_back(one([&] { tick(due_store); }));
      bare.push_back(one([&] { found += bare_delivery(bare_file); }));
    } else {
      bare.push_back(one([&] { found += bare_delivery(bare_file); }));
      delivering.push_back(one([&] { tick(due_store); }));
    }
  }
  if (sink->delivered != 31 || proactive::read_store_data(due_file).reminders.size() != kReminders - 1) {
    fmt::print(stderr, "proactive_tick: the delivering tick did not deliver once a round ({})\n", sink->delivered);
    return 2;
  }
  fmt::print("idle tick {:.3f} ms, bare scan {:.3f} ms; delivering tick {:.3f} ms, bare scan and write {:.3f} ms\n",
             bench::median(idle_times[0]), bench::median(idle_times[1]), bench::median(delivering),
             bench::median(bare));
  bench::Verdicts verdicts;
  verdicts.at_most("proactive idle tick / bare read, parse and scan", bench::paired_ratio(idle_times[0], idle_times[1]),
                   1.3);
  verdicts.at_most("proactive delivering tick / bare pass and atomic write", bench::paired_ratio(delivering, bare),
                   1.3);
  (*runtime)->shutdown();
  return verdicts.exit_code();
}
