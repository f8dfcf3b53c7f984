// A host that only tells the time, which the tests set by hand; it has no devices.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/device/platform.h"

namespace zanvel::audio {

class FakeClock final : public PlatformHost {
 public:
  std::shared_ptr<PlatformDevice> default_input_device() override { return nullptr; }
  std::shared_ptr<PlatformDevice> default_output_device() override { return nullptr; }
  std::int64_t now_ns() const override { return now; }

  std::int64_t now = 0;
};

}  // namespace zanvel::audio
