// One handle on proactive.json, one a file in each process (open_store): every read reloads the
// file, and every change reloads, edits and writes it whole through a private atomic write under
// the change lock, so no change of this process is lost; the lock is never held across a model
// call. Holds the scheduler's slots (sink, model, memory for recall), its tick-running flag, its
// back-off and the notice of every save that wakes it.
// Safe from any thread; file work runs on the calling thread.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/proactive/local_time.h"
#include "core/proactive/ports.h"
#include "core/proactive/retries.h"
#include "core/proactive/store_data.h"
#include "core/runtime/notify.h"
#include "core/util/file_stamp.h"

namespace zanvel::memory {
class MemoryStore;
}

namespace zanvel::proactive {

class ProactiveStore {
 public:
  // Reads the file at once. A zone of none means the computer's zone at each use.
  ProactiveStore(std::filesystem::path home, std::filesystem::path path, time::Zone zone = nullptr);
  ProactiveStore(const ProactiveStore&) = delete;
  ProactiveStore& operator=(const ProactiveStore&) = delete;

  const std::filesystem::path& home() const { return home_; }
  const std::filesystem::path& path() const { return path_; }
  time::Zone zone() const;

  // Rereads the file; a missing file leaves the data as it is. A file that exists but does not
  // read is moved aside first (logged), so that no save replaces it, and reads as the defaults.
  void load();
  StoreData snapshot() const;
  // Writes the data and makes it this handle's; false (logged) when the write failed.
  bool save(StoreData data);

  // Under the change lock: reloads, lets `edit` change the data and saves it. False when `edit`
  // declines (nothing written) or the save failed.
  using Edit = std::function<bool(StoreData&)>;
  bool change(const Edit& edit);

  // Reminders by due instant, equal instants in file order.
  std::vector<Reminder> reminders();
  ProactiveSettings settings();
  std::vector<ProactiveMessage> history();
  bool set_settings(ProactiveSettings settings);
  // Removes the first reminder with that id; false when none has it (nothing written) or the
  // write failed.
  bool cancel_reminder(std::string_view id);

  // Whether the brief of `kind` is due at local date `today`, local time `now_hhmm`.
  bool brief_due(std::string_view kind, bool is_morning, std::string_view today, std::string_view now_hhmm) const;

  // Fills the sink and model slots and empties the recall slot.
  void set_model(std::shared_ptr<ProactiveSink> sink, std::shared_ptr<ProactiveModel> model);
  void set_memory(std::shared_ptr<memory::MemoryStore> memory);
  std::shared_ptr<ProactiveSink> sink() const;
  std::shared_ptr<ProactiveModel> model() const;

  // One change that applies `edit`, appends the history entry (keeping the newest 100) and
  // saves; then the text goes to the sink. False without a sink, when `edit` declines or when the
  // save failed; then nothing goes out.
  bool deliver(const std::string& text, std::string_view kind, double at, const Edit& edit);

  // The scheduler's one-tick-at-a-time flag: true when it was clear and is now set.
  bool try_begin_tick() { return !ticking_.exchange(true); }
  void end_tick() { ticking_.store(false); }

  // The scheduler's back-off of messages whose model request gave nothing.
  RetryBook& retries() { return retries_; }
  const RetryBook& retries() const { return retries_; }
  // Woken after every save through this handle.
  runtime::Notify& saved() { return saved_; }

  // The recall slot's lock is held through a whole pick.
  std::mutex& memory_mutex() { return memory_mutex_; }
  std::shared_ptr<memory::MemoryStore> memory_locked() const { return memory_; }

 private:
  void note_stamp(const struct stat& info);

  std::filesystem::path home_;
  std::filesystem::path path_;
  time::Zone zone_;
  std::mutex change_mutex_;
  mutable std::mutex data_mutex_;
  StoreData data_;
  // The file as `data_` last came from or went to it; a load with the same stamp reads nothing.
  std::optional<util::FileStamp> data_stamp_;
  std::atomic<bool> ticking_ = false;
  RetryBook retries_;
  runtime::Notify saved_;
  mutable std::mutex sink_mutex_;
  std::shared_ptr<ProactiveSink> sink_;
  mutable std::mutex model_mutex_;
  std::shared_ptr<ProactiveModel> model_;
  std::mutex memory_mutex_;
  std::shared_ptr<memory::MemoryStore> memory_;
};

// The process's one store on `path`, opened (and read) on first use, kept while a holder has it.
std::shared_ptr<ProactiveStore> open_store(const std::filesystem::path& home, const std::filesystem::path& path);

}  // namespace zanvel::proactive
