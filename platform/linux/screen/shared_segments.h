// Shared-memory segments attached to the X server for MIT-SHM reads. Pixels read into a segment
// are handed out in it: the segment is lent to those pixels and comes back when they are
// dropped, so a capture needs no copy. A few idle segments are kept for the next reads. Safe
// from any thread; lent pixels may outlive the grabber and the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/desktop/records.h"
#include "platform/linux/x11/connection.h"

namespace zanvel::platform::screen {

struct SharedSegment {
  std::uint8_t* address = nullptr;
  std::size_t size = 0;
  std::uint32_t id = 0;  // the server's name of the attached segment
};

class SharedSegments : public std::enable_shared_from_this<SharedSegments> {
 public:
  static std::shared_ptr<SharedSegments> create(std::shared_ptr<x11::XConnection> x);
  ~SharedSegments();
  SharedSegments(const SharedSegments&) = delete;
  SharedSegments& operator=(const SharedSegments&) = delete;

  // The smallest idle segment of at least `size` bytes, or a new one; none when the system or
  // the server refuses a new one.
  std::optional<SharedSegment> take(std::size_t size);
  // The first `size` bytes of `segment` as pixels that give the segment back when dropped.
  desktop::PixelBytes lend(const SharedSegment& segment, std::size_t size);
  void give_back(const SharedSegment& segment);

  // Segments attached now, lent or idle; for tests.
  std::size_t attached();

 private:
  explicit SharedSegments(std::shared_ptr<x11::XConnection> x) : x_(std::move(x)) {}
  std::optional<SharedSegment> attach(std::size_t size);
  void release(const SharedSegment& segment);

  std::shared_ptr<x11::XConnection> x_;
  std::mutex mutex_;
  std::vector<SharedSegment> idle_;
  std::size_t attached_ = 0;
};

}  // namespace zanvel::platform::screen
