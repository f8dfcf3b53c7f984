// A link opener that keeps every link it is given instead of opening it, for the self-tests and
// the tests; it can be told to refuse with a reason. Safe from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/connections/services.h"

namespace zanvel::connections {

class RecordingOpener : public LinkOpener {
 public:
  // Keeps the link, then answers the refusal when one is set.
  std::expected<int, std::string> open(const std::string& link) override;

  std::vector<std::string> links() const;
  std::optional<std::string> last() const;
  void clear();
  void refuse_with(std::optional<std::string> reason);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> links_;
  std::optional<std::string> refusal_;
};

}  // namespace zanvel::connections
