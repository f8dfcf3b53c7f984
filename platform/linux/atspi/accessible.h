// Accessible: one owned reference to an AT-SPI element, with the reads the ports need. A read
// that fails gives an empty or false value, never an error. Use only on the accessibility thread.
#pragma once

#include <atspi/atspi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zanvel::platform::atspi {

class Accessible {
 public:
  Accessible() = default;
  // Takes over the reference that `adopted` carries.
  explicit Accessible(AtspiAccessible* adopted) : element_(adopted) {}
  // Adds a reference of its own.
  static Accessible share(AtspiAccessible* element);
  ~Accessible();
  Accessible(Accessible&& other) noexcept : element_(std::exchange(other.element_, nullptr)) {}
  Accessible& operator=(Accessible&& other) noexcept;
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;

  explicit operator bool() const { return element_ != nullptr; }
  AtspiAccessible* get() const { return element_; }

  std::string name() const;
  std::string description() const;
  AtspiRole role() const;
  std::string localized_role() const;
  std::uint32_t pid() const;
  bool has_state(AtspiStateType state) const;
  // The first `limit` characters of the Text interface; none without one.
  std::optional<std::string> text(int limit) const;
  // The first `limit` children in order; the list ends at the first that cannot be fetched.
  std::vector<Accessible> children(std::size_t limit) const;
  Accessible parent() const;
  int index_in_parent() const;

 private:
  AtspiAccessible* element_ = nullptr;
};

// The frame of the top-level window titled `title` of the process `pid`; empty when none.
Accessible find_frame(std::uint32_t pid, const std::string& title);

enum class Visit { Enter, Skip, Stop };

struct WalkLimits {
  std::size_t elements = 0;  // at most this many are visited
  std::size_t children = 0;  // taken from any one element
  std::chrono::milliseconds time{0};
};

// Visits `root` and its descendants depth first in document order until a limit is reached or
// `visit` stops; Skip leaves out an element's subtree.
void walk(Accessible root, const WalkLimits& limits, const std::function<Visit(const Accessible&)>& visit);

}  // namespace zanvel::platform::atspi
