#include "audio/device/echo_canceller.h"

#include "audio/aec3/aec3.h"

namespace zanvel::audio {
namespace {

class Aec3Canceller final : public EchoCanceller {
 public:
  explicit Aec3Canceller(aec3::UniqueHandle handle) : handle_(std::move(handle)) {}
  std::int32_t process(const float* render, const float* capture, float* output) override {
    return aec3::process(handle_.get(), render, capture, output);
  }

 private:
  aec3::UniqueHandle handle_;
};

}  // namespace

std::unique_ptr<EchoCanceller> make_aec3_canceller() {
  aec3::UniqueHandle handle(aec3::create(16'000));
  if (!handle) return nullptr;
  return std::make_unique<Aec3Canceller>(std::move(handle));
}

}  // namespace zanvel::audio
