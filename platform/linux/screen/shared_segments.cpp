#include "platform/linux/screen/shared_segments.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>

#include <algorithm>

namespace zanvel::platform::screen {

namespace {

// Idle segments kept: one for whole monitors and one for the small reads of a recomposition.
constexpr std::size_t kIdleKept = 2;

}  // namespace

std::shared_ptr<SharedSegments> SharedSegments::create(std::shared_ptr<x11::XConnection> x) {
  return std::shared_ptr<SharedSegments>(new SharedSegments(std::move(x)));
}

SharedSegments::~SharedSegments() {
  for (const SharedSegment& segment : idle_) release(segment);
}

std::optional<SharedSegment> SharedSegments::take(std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    auto best = idle_.end();
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if (it->size >= size && (best == idle_.end() || it->size < best->size)) best = it;
    }
    if (best != idle_.end()) {
      SharedSegment found = *best;
      idle_.erase(best);
      return found;
    }
  }
  return attach(size);
}

desktop::PixelBytes SharedSegments::lend(const SharedSegment& segment, std::size_t size) {
  return desktop::PixelBytes::lent(segment.address, size,
                                   [pool = shared_from_this(), segment] { pool->give_back(segment); });
}

void SharedSegments::give_back(const SharedSegment& segment) {
  std::optional<SharedSegment> surplus;
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(segment);
    if (idle_.size() > kIdleKept) {
      auto smallest = std::min_element(idle_.begin(), idle_.end(),
                                       [](const auto& a, const auto& b) { return a.size < b.size; });
      surplus = *smallest;
      idle_.erase(smallest);
    }
  }
  if (surplus) release(*surplus);
}

std::size_t SharedSegments::attached() {
  std::lock_guard lock(mutex_);
  return attached_;
}

std::optional<SharedSegment> SharedSegments::attach(std::size_t size) {
  int shm_id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
  if (shm_id < 0) return std::nullopt;
  void* address = shmat(shm_id, nullptr, 0);
  // Marked for removal now: the segment goes once both sides have detached.
  shmctl(shm_id, IPC_RMID, nullptr);
  if (address == reinterpret_cast<void*>(-1)) return std::nullopt;
  std::uint32_t id = xcb_generate_id(x_->get());
  auto cookie = xcb_shm_attach_checked(x_->get(), id, static_cast<std::uint32_t>(shm_id), 0);
  if (xcb_generic_error_t* error = xcb_request_check(x_->get(), cookie)) {
    std::free(error);
    shmdt(address);
    return std::nullopt;
  }
  std::lock_guard lock(mutex_);
  ++attached_;
  return SharedSegment{static_cast<std::uint8_t*>(address), size, id};
}

void SharedSegments::release(const SharedSegment& segment) {
  xcb_shm_detach(x_->get(), segment.id);
  xcb_flush(x_->get());
  shmdt(segment.address);
  std::lock_guard lock(mutex_);
  --attached_;
}

}  // namespace zanvel::platform::screen
