#include "core/capture/service.h"

#include "core/chronicle/chronicle.h"
#include "core/log/log.h"
#include "core/runtime/timer.h"

namespace zanvel::capture {
namespace {

// The job keeps what it reads alive; the service may be stopped while it runs.
runtime::asio::awaitable<void> chronicle_job(std::shared_ptr<ActivityStore> store,
                                            std::shared_ptr<chronicle::ChronicleModel> model,
                                            std::shared_ptr<CaptureService> keep_alive, std::atomic<bool>* running) {
  co_await chronicle::run_chronicle_job(*store, *model, *running, false);
}

bool same_activity(const Candidate& a, const Candidate& b) {
  return a.app == b.app && a.domain == b.domain && a.title == b.title && a.url == b.url;
}

}  // namespace

std::shared_ptr<CaptureService> CaptureService::create(CaptureParts parts) {
  return std::shared_ptr<CaptureService>(new CaptureService(std::move(parts)));
}

void CaptureService::start(runtime::Runtime& runtime, std::optional<std::string> fixture_name) {
  std::lock_guard lock(mutex_);
  if (loop_ && !loop_->is_finished()) return;
  title_filter_ = std::move(fixture_name);
  const auto period = title_filter_ ? kFixtureTickPeriod : kTickPeriod;
  loop_ = runtime::spawn(runtime, run(runtime, period));
}

void CaptureService::stop() {
  std::lock_guard lock(mutex_);
  if (loop_) loop_->abort();
  loop_.reset();
  ++generation_;
  last_.reset();
}

runtime::asio::awaitable<void> CaptureService::run(runtime::Runtime& runtime, std::chrono::seconds period) {
  auto self = shared_from_this();
  for (;;) {
    const auto started = runtime::now();
    const double now = wall_seconds();
    // Named first: g++ 12 destroys a temporary argument of a coroutine inside co_await twice.
    auto tick = [self, now] { return self->tick(now); };
    const bool due = co_await runtime.spawn_blocking(std::move(tick));
    if (due && parts_.chronicle_model) {
      runtime::spawn(runtime, chronicle_job(parts_.store, parts_.chronicle_model, self, &chronicle_running_));
    }
    co_await runtime::sleep_until(started + period);
  }
}

bool CaptureService::tick(double now) {
  CaptureRules rules{.own_pid = parts_.own_pid};
  bool due = false;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (!load_settings()) return false;
    if (is_paused(settings_, now)) return false;
    due = !title_filter_ && now >= next_chronicle_at_;
    if (due) next_chronicle_at_ = now + kChronicleInterval;
    rules.ignored = settings_.ignored;
    rules.title_filter = title_filter_;
    generation = generation_;
  }
  std::optional<Candidate> candidate;
  const desktop::UserPresence presence = parts_.port->presence();
  if (auto snapshot = parts_.port->foreground(); snapshot && *snapshot) {
    candidate = candidate_of(presence, **snapshot, rules);
  }
  record(candidate, now, generation);
  return due;
}

bool CaptureService::load_settings() {
  auto loaded = settings::load(parts_.home);
  if (!loaded) {
    if (!settings_failed_) {
      log::write_line("capture: skipped while capture.json does not read: " + loaded.error().message);
    }
    settings_failed_ = true;
    return false;
  }
  settings_failed_ = false;
  settings_ = std::move(*loaded);
  return true;
}

void CaptureService::record(const std::optional<Candidate>& candidate, double now, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  if (generation != generation_) return;
  // A pause (or settings that stopped reading) while the window was read drops the sighting.
  if (!load_settings() || is_paused(settings_, now)) return;
  if (!candidate || !parts_.port->presence().desktop_open) {
    last_.reset();
    return;
  }
  const Candidate& c = *candidate;
  const bool continuation = last_ && same_activity(*last_, c) && now - last_at_ >= 0 && now - last_at_ <= kContinuationGap;
  SnapshotSighting sighting{.continuation = continuation,
                            .previous_at = last_at_,
                            .app = c.app,
                            .title = c.title,
                            .url = c.url,
                            .domain = c.domain,
                            .content = c.content,
                            .focused_role = c.focused_role,
                            .focused_name = c.focused_name,
                            .fingerprint = snapshot_fingerprint(c.app, c.title, c.url, c.domain, c.content),
                            .now = now,
                            .identical = last_ && *last_ == c};
  store::record_snapshot(*parts_.store, sighting);
  last_ = c;
  last_at_ = now;
}

}  // namespace zanvel::capture
