#include "core/writer/field.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/files/unicode_text.h"
#include "core/runtime/oneshot.h"

namespace zanvel::writer::field {
namespace {

// The field threads: kept between calls, each waiting for the next one. A thread is made only
// when every kept one is still inside an earlier call (one given up keeps its thread until it
// returns), so the threads number at most the calls that ever hung at once. A call hands back
// its delivery, run once its thread counts as free again, so that the caller's next call finds
// that thread free.
class FieldThreads {
 public:
  using Delivery = std::move_only_function<void()>;
  using Job = std::move_only_function<Delivery()>;

  // Throws std::system_error when a needed thread cannot be made.
  void post(Job job) {
    std::unique_lock lock(mutex_);
    jobs_.push_back(std::move(job));
    ++busy_;
    if (busy_ <= threads_) {
      lock.unlock();
      ready_.notify_one();
      return;
    }
    try {
      std::thread([this] { serve(); }).detach();
      ++threads_;
    } catch (...) {
      jobs_.pop_back();
      --busy_;
      throw;
    }
  }

 private:
  void serve() {
    pthread_setname_np(pthread_self(), "zanvel-field");
    std::unique_lock lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !jobs_.empty(); });
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      Delivery deliver = job();
      job = nullptr;
      lock.lock();
      --busy_;
      lock.unlock();
      deliver();
      deliver = nullptr;
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::size_t threads_ = 0;
  std::size_t busy_ = 0;  // calls queued or running
};

// Never destroyed: its threads outlive every caller.
FieldThreads& field_threads() {
  static auto* threads = new FieldThreads;
  return *threads;
}

template <class T, class F>
desktop::PortResult<T> call_with_limit(const char* what, F call) {
  auto [sender, receiver] = runtime::oneshot<desktop::PortResult<T>>();
  try {
    field_threads().post([sender = std::move(sender), call = std::move(call)]() mutable -> FieldThreads::Delivery {
      return [sender = std::move(sender), result = call()]() mutable { sender.send(std::move(result)); };
    });
  } catch (const std::system_error& e) {
    return std::unexpected(desktop::InputActionError::failed(what, e.what()));
  }
  auto got = receiver.wait_for(kFieldCallLimit);
  if (!got) return std::unexpected(desktop::InputActionError::failed(what, "no answer within 2 s"));
  if (!*got) return std::unexpected(desktop::InputActionError::failed(what, "the field thread ended"));
  return std::move(**got);
}

}  // namespace

desktop::PortResult<std::optional<FieldRecord>> read_port(const std::shared_ptr<desktop::FieldPort>& port) {
  return call_with_limit<std::optional<FieldRecord>>("reading the focused field",
                                                     [port] { return port->read_focused_field(); });
}

desktop::PortResult<void> write_port(const std::shared_ptr<desktop::FieldPort>& port, std::string text,
                                     desktop::WriteMode mode) {
  return call_with_limit<void>("writing the focused field",
                               [port, text = std::move(text), mode] { return port->write_text(text, mode); });
}

desktop::PortResult<void> clipboard_port(const std::shared_ptr<desktop::FieldPort>& port, std::string text) {
  return call_with_limit<void>("putting the text on the clipboard",
                               [port, text = std::move(text)] { return port->put_on_clipboard(text); });
}

FieldRecord clamp_selection(FieldRecord record) {
  const std::size_t n = files::count_chars(record.text);
  record.selection_start = std::min(record.selection_start, n);
  record.selection_length = std::min(record.selection_length, n - record.selection_start);
  return record;
}

std::expected<FieldRecord, WriterError> read_field(const std::shared_ptr<desktop::FieldPort>& port) {
  return checked_field(read_port(port));
}

std::expected<FieldRecord, WriterError> checked_field(desktop::PortResult<std::optional<FieldRecord>> read) {
  if (!read) return std::unexpected(WriterError::delivery(read.error().message()));
  if (!*read) return std::unexpected(WriterError::no_field());
  if ((*read)->is_password) return std::unexpected(WriterError::password_field());
  return clamp_selection(std::move(**read));
}

}  // namespace zanvel::writer::field
