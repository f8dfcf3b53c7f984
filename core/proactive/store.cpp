#include "core/proactive/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include "core/log/log.h"
#include "core/util/atomic_write.h"
#include "core/util/keep_aside.h"
#include "core/util/read_file.h"

namespace zanvel::proactive {
namespace {

constexpr std::size_t kHistoryLimit = 100;
// A file whose times are this recent may still change within their clock tick: it is read again.
constexpr std::chrono::milliseconds kStampSettle{50};

// The file's data, or the defaults after moving a file that does not read out of the way.
StoreData read_or_keep_aside(const std::filesystem::path& path) {
  auto bytes = util::read_file_if_present(path);
  if (bytes && !*bytes) return {};
  std::string reason;
  if (!bytes) {
    reason = bytes.error().to_string();
  } else {
    auto data = parse_store_data(**bytes);
    if (data) return std::move(*data);
    reason = data.error();
  }
  (void)util::keep_bad_file("proactive", path, reason);
  return {};
}

// The total order of doubles: -0 before +0, NaN last.
bool earlier(const Reminder& a, const Reminder& b) {
  return std::strong_order(a.at, b.at) == std::strong_ordering::less;
}

}  // namespace

ProactiveStore::ProactiveStore(std::filesystem::path home, std::filesystem::path path, time::Zone zone)
    : home_(std::move(home)), path_(std::move(path)), zone_(zone), data_(read_or_keep_aside(path_)) {}

time::Zone ProactiveStore::zone() const { return zone_ != nullptr ? zone_ : time::local_zone(); }

void ProactiveStore::load() {
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) return;
  const util::FileStamp stamp = util::file_stamp(info);
  {
    std::lock_guard lock(data_mutex_);
    if (data_stamp_ == stamp) return;
  }
  StoreData data = read_or_keep_aside(path_);
  std::lock_guard lock(data_mutex_);
  data_ = std::move(data);
  // Taken before the read: a file replaced meanwhile has another stamp and is read again.
  note_stamp(info);
}

// With `data_mutex_` held.
void ProactiveStore::note_stamp(const struct stat& info) {
  data_stamp_ = util::stamp_settled(info, kStampSettle) ? std::optional(util::file_stamp(info)) : std::nullopt;
}

StoreData ProactiveStore::snapshot() const {
  std::lock_guard lock(data_mutex_);
  return data_;
}

bool ProactiveStore::save(StoreData data) {
  const std::string bytes = serialize_store_data(data);
  auto written = util::atomic_write::write_private_file(path_, bytes);
  if (!written) {
    log::write_line("proactive: save failed: " + written.error().to_string());
    return false;
  }
  {
    std::lock_guard lock(data_mutex_);
    data_ = std::move(data);
    struct stat info {};
    if (::lstat(path_.c_str(), &info) == 0) {
      note_stamp(info);
    } else {
      data_stamp_.reset();
    }
  }
  saved_.notify_waiters();
  return true;
}

std::vector<Reminder> ProactiveStore::reminders() {
  load();
  std::vector<Reminder> list = snapshot().reminders;
  std::ranges::stable_sort(list, earlier);
  return list;
}

ProactiveSettings ProactiveStore::settings() {
  load();
  std::lock_guard lock(data_mutex_);
  return data_.settings;
}

std::vector<ProactiveMessage> ProactiveStore::history() {
  load();
  std::lock_guard lock(data_mutex_);
  return data_.history;
}

bool ProactiveStore::change(const Edit& edit) {
  std::lock_guard lock(change_mutex_);
  load();
  StoreData data = snapshot();
  if (!edit(data)) return false;
  return save(std::move(data));
}

bool ProactiveStore::set_settings(ProactiveSettings settings) {
  return change([&settings](StoreData& data) {
    data.settings = std::move(settings);
    return true;
  });
}

bool ProactiveStore::cancel_reminder(std::string_view id) {
  return change([id](StoreData& data) {
    const auto found = std::ranges::find(data.reminders, id, &Reminder::id);
    if (found == data.reminders.end()) return false;
    data.reminders.erase(found);
    return true;
  });
}

bool ProactiveStore::brief_due(std::string_view kind, bool is_morning, std::string_view today,
                               std::string_view now_hhmm) const {
  std::lock_guard lock(data_mutex_);
  if (const auto last = data_.last_brief.find(std::string(kind)); last != data_.last_brief.end() && last->second == today) {
    return false;
  }
  const ProactiveSettings& settings = data_.settings;
  if (is_morning) return settings.morning_brief && now_hhmm >= settings.morning_time && now_hhmm < "12:00";
  return settings.evening_wrap && now_hhmm >= settings.evening_time;
}

void ProactiveStore::set_model(std::shared_ptr<ProactiveSink> sink, std::shared_ptr<ProactiveModel> model) {
  {
    std::lock_guard lock(sink_mutex_);
    sink_ = std::move(sink);
  }
  {
    std::lock_guard lock(model_mutex_);
    model_ = std::move(model);
  }
  std::lock_guard lock(memory_mutex_);
  memory_.reset();
}

void ProactiveStore::set_memory(std::shared_ptr<memory::MemoryStore> memory) {
  std::lock_guard lock(memory_mutex_);
  memory_ = std::move(memory);
}

std::shared_ptr<ProactiveSink> ProactiveStore::sink() const {
  std::lock_guard lock(sink_mutex_);
  return sink_;
}

std::shared_ptr<ProactiveModel> ProactiveStore::model() const {
  std::lock_guard lock(model_mutex_);
  return model_;
}

bool ProactiveStore::deliver(const std::string& text, std::string_view kind, double at, const Edit& edit) {
  const auto port = sink();
  if (!port) return false;
  const bool saved = change([&](StoreData& data) {
    if (!edit(data)) return false;
    data.history.push_back(ProactiveMessage{at, std::string(kind), text});
    if (data.history.size() > kHistoryLimit) {
      data.history.erase(data.history.begin(),
                         data.history.begin() + static_cast<std::ptrdiff_t>(data.history.size() - kHistoryLimit));
    }
    return true;
  });
  if (!saved) return false;
  port->deliver(text);
  return true;
}

std::shared_ptr<ProactiveStore> open_store(const std::filesystem::path& home, const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::filesystem::path, std::weak_ptr<ProactiveStore>> open;
  std::lock_guard lock(mutex);
  std::erase_if(open, [](const auto& entry) { return entry.second.expired(); });
  std::weak_ptr<ProactiveStore>& slot = open[path];
  if (auto store = slot.lock()) return store;
  auto store = std::make_shared<ProactiveStore>(home, path);
  slot = store;
  return store;
}

}  // namespace zanvel::proactive
