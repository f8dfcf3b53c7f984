// The line sink a self-test hands to code that says or shows lines: every copy appends to one
// shared list, from any thread, and the test reads the list afterwards.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zanvel::selftest {

class Recorder {
 public:
  Recorder();

  // Appends a copy of `line` to the shared list.
  void push(std::string_view line) const;

  // A copy of every line pushed so far through any copy, in the order they were appended.
  std::vector<std::string> lines() const;

 private:
  struct Shared {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Shared> shared_;
};

}  // namespace zanvel::selftest
