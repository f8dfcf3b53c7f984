// The echo-cancel worker: the body of the "zanvel-echo" thread of one opening of the devices.
// It pairs every capture frame with the reference ring's samples of the same 16 kHz indices,
// lets the echo canceller clean it, and passes the raw and the cleaned frame on. The canceller
// is created, used and destroyed on this thread only.
#pragma once

#include <future>
#include <memory>

#include "audio/device/audio_error.h"
#include "audio/device/callbacks/input_handler.h"
#include "audio/device/callbacks/timeline.h"
#include "audio/device/echo_canceller.h"
#include "audio/device/queue.h"

namespace zanvel::audio {

struct ProcessedFrame {
  Frame raw{};
  Frame cleaned{};
};

enum class WorkerStatus { Ready, InitFailed };

struct EchoWorkerInputs {
  std::promise<WorkerStatus> status;
  QueueReceiver<CaptureFrame> capture;
  QueueSender<ProcessedFrame> frames;
  QueueSender<AudioError> errors;
  std::shared_ptr<ReferenceRing> ring;
  EchoCancellerFactory make_canceller;
};

// Runs until the capture queue closes or processing fails; the frames queue closes when it ends.
void run_echo_worker(EchoWorkerInputs inputs);

}  // namespace zanvel::audio
