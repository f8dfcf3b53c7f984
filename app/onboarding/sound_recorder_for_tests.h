// What the sound server plays, recorded back from its default monitor with parec into a file as
// 16-bit mono samples at 24 kHz, for the tests that listen to the onboarding's sounds.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/util/test_scratch.h"

namespace zanvel::onboarding_actions::testing {

// The recording runs from construction to destruction.
class SoundRecorder {
 public:
  explicit SoundRecorder(std::filesystem::path file) : file_(std::move(file)) {
    pid_ = ::fork();
    if (pid_ == 0) {
      std::freopen(file_.c_str(), "wb", stdout);
      ::execlp("parec", "parec", "--raw", "--format=s16le", "--rate=24000", "--channels=1", "--latency-msec=20",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  ~SoundRecorder() { stop(); }
  SoundRecorder(const SoundRecorder&) = delete;
  SoundRecorder& operator=(const SoundRecorder&) = delete;

  bool started() const { return pid_ > 0; }
  const std::filesystem::path& file() const { return file_; }
  // Ends the recording; what it wrote stays in the file.
  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::filesystem::path file_;
  pid_t pid_ = -1;
};

// The file's 16-bit little-endian samples.
inline std::vector<std::int16_t> read_samples(const std::filesystem::path& file) {
  const std::string bytes = util::testing::file_text(file);
  std::vector<std::int16_t> samples(bytes.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

}  // namespace zanvel::onboarding_actions::testing
