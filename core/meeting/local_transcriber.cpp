#include "core/meeting/local_transcriber.h"

#include "core/writer/dictation.h"

namespace zanvel::meeting {

boost::asio::awaitable<std::expected<std::string, std::string>> LocalTranscriber::transcribe(
    std::vector<float> samples) {
  auto work = [speech = speech_, samples = std::move(samples)]() -> std::expected<std::string, std::string> {
    auto text = writer::dictation::transcribe_locked(*speech, samples);
    if (!text) return std::unexpected(text.error().message());
    return std::move(*text);
  };
  co_return co_await runtime_.spawn_blocking(std::move(work));
}

}  // namespace zanvel::meeting
