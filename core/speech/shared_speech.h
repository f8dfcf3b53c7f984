// One LocalSpeech shared between tasks: the engines behind one mutex, the holder counted by
// reference (std::shared_ptr). A holder is either filled when made, or starts empty and is filled
// by its first use, under the same lock, so that two first uses load once. The engines are
// released with the last reference, on whichever thread drops it. Safe to use from any thread;
// `use` blocks for the load and the work, so call it on a blocking worker.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "core/speech/engines.h"
#include "core/speech/speech_error.h"

namespace zanvel::speech {

class SharedSpeech {
 public:
  using Loader = std::function<std::expected<LocalSpeech, SpeechModelError>()>;

  static std::shared_ptr<SharedSpeech> filled(LocalSpeech engines) {
    return std::shared_ptr<SharedSpeech>(new SharedSpeech(std::move(engines), nullptr));
  }
  // Empty until the first use, which loads the engines with `load`; a failed load leaves the
  // holder empty for the next use to try again.
  static std::shared_ptr<SharedSpeech> empty(Loader load) {
    return std::shared_ptr<SharedSpeech>(new SharedSpeech(std::nullopt, std::move(load)));
  }

  // Runs `work(engines)` under the lock, holding it for the whole call (a recording's accepts
  // and its flush belong in one call). The load's error when the engines are not there.
  template <class Work>
  std::expected<std::invoke_result_t<Work, LocalSpeech&>, SpeechModelError> use(Work&& work) {
    std::lock_guard lock(mutex_);
    if (!engines_) {
      auto loaded = load_();
      if (!loaded) return std::unexpected(loaded.error());
      engines_.emplace(std::move(*loaded));
    }
    if constexpr (std::is_void_v<std::invoke_result_t<Work, LocalSpeech&>>) {
      work(*engines_);
      return {};
    } else {
      return work(*engines_);
    }
  }

 private:
  SharedSpeech(std::optional<LocalSpeech> engines, Loader load)
      : engines_(std::move(engines)), load_(std::move(load)) {}

  std::mutex mutex_;
  std::optional<LocalSpeech> engines_;
  Loader load_;
};

}  // namespace zanvel::speech
