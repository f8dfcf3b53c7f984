// The drawing engine the lessons play programs on, and what a drawing starts with. The
// assistant's engine is the ink overlay; tests use doubles. Implementations say which calls may
// come from where; the lessons call them from one task at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/runtime/clock.h"

namespace zanvel::screen::lessons {

// The screenshot's brightness: one value 0-255 a cell, cols x rows cells in row order.
struct BrightnessGrid {
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  std::vector<std::uint8_t> values;
};

struct InkBegin {
  std::uint32_t w = 0;  // canvas width: the program's x range
  std::uint32_t h = 0;
  std::string ink;      // CSS hex colour
  bool spoken = false;  // the engine speaks the beats
  std::optional<BrightnessGrid> brightness;
};

class InkSink {
 public:
  virtual ~InkSink() = default;
  virtual std::string debug_name() const = 0;
  virtual bool available() = 0;
  // Starts a drawing, forgetting the reports of the last one; false when drawing cannot start.
  virtual bool begin(const InkBegin& begin) = 0;
  // The program text so far; `done` when it is whole.
  virtual void feed(const std::string& code, bool done) = 0;
  virtual void line_start(std::uint64_t index) = 0;
  virtual void line_end(std::uint64_t index) = 0;
  virtual void finish() = 0;
  virtual void clear() = 0;
  // The say() sentences reported for the fed program, as soon as there are any, else those
  // there at the limit.
  virtual boost::asio::awaitable<std::vector<std::string>> lines(runtime::Clock::duration limit) = 0;
  // The errors of the finished drawing, reported once it shows whole; none when no report came
  // within the limit.
  virtual boost::asio::awaitable<std::optional<std::vector<std::string>>> done(runtime::Clock::duration limit) = 0;
  // Captures the engine's display into a PNG file; false on any failure.
  virtual boost::asio::awaitable<bool> capture_png(std::string path) = 0;
};

}  // namespace zanvel::screen::lessons
