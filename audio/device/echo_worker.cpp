#include "audio/device/echo_worker.h"

#include <cmath>
#include <optional>

namespace zanvel::audio {

void run_echo_worker(EchoWorkerInputs inputs) {
  std::unique_ptr<EchoCanceller> canceller = inputs.make_canceller();
  if (!canceller) {
    inputs.status.set_value(WorkerStatus::InitFailed);
    return;
  }
  inputs.status.set_value(WorkerStatus::Ready);
  CaptureFrame frame;
  while (inputs.capture.recv_until(std::nullopt, frame) == RecvStatus::Item) {
    Frame reference = inputs.ring->reference_for(frame.start);
    ProcessedFrame processed{frame.samples, {}};
    std::int32_t code = canceller->process(reference.data(), frame.samples.data(), processed.cleaned.data());
    if (code != 0) {
      inputs.errors.try_send(AudioError::aec_process(code));
      break;
    }
    // No non-finite sample leaves the worker, whatever the canceller wrote.
    for (float& sample : processed.cleaned) {
      if (!std::isfinite(sample)) sample = 0.0f;
    }
    inputs.frames.try_send(processed);
  }
}

}  // namespace zanvel::audio
