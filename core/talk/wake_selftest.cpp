#include "core/talk/wake_selftest.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <exception>

#include "core/runtime/runtime.h"
#include "core/settings/settings_store.h"
#include "core/speech/local_speech.h"
#include "core/speech/model_packs.h"
#include "core/speech/recognition.h"
#include "core/talk/selftest_worker.h"
#include "core/talk/wake.h"

namespace zanvel::talk::selftest {
namespace {

namespace asio = boost::asio;
namespace fs = std::filesystem;

constexpr std::size_t kChunk = 512;
constexpr std::size_t kSilenceChunks = 32;

struct Utterance {
  std::string text;
  bool must_wake;
};

std::vector<Utterance> utterances(const std::string& phrase) {
  return {{phrase + ", what time is it?", true}, {kMentionSentence, false}};
}

// The utterance's audio in 512-sample chunks, then 1.024 s of silence, in a closed stream.
std::optional<wake::Chunks> queued_stream(const std::vector<float>& samples) {
  const std::size_t chunks = (samples.size() + kChunk - 1) / kChunk + kSilenceChunks;
  auto [tx, rx] = runtime::channel<std::vector<float>>(chunks);
  for (std::size_t first = 0; first < samples.size(); first += kChunk) {
    const std::size_t count = std::min(kChunk, samples.size() - first);
    if (!tx.try_send(std::vector<float>(samples.begin() + static_cast<std::ptrdiff_t>(first),
                                        samples.begin() + static_cast<std::ptrdiff_t>(first + count)))) {
      return std::nullopt;
    }
  }
  for (std::size_t i = 0; i < kSilenceChunks; ++i) {
    if (!tx.try_send(std::vector<float>(kChunk, 0.0f))) return std::nullopt;
  }
  return std::move(rx);
}

asio::awaitable<std::expected<void, TalkSelftestError>> run_utterance(speech::LocalSpeech& engines,
                                                                      const std::string& phrase,
                                                                      const Utterance& utterance) {
  auto spoken = speech::kokoro_synthesize(*engines.tts, utterance.text);
  if (!spoken) co_return std::unexpected(TalkSelftestError::speech(spoken.error()));
  auto stream = queued_stream(speech::downsample_3_to_2(spoken->samples));
  if (!stream) co_return std::unexpected(TalkSelftestError::unexpected_wake(utterance.text));
  auto outcome = co_await wake::detect(*stream, engines, phrase);
  if (!outcome) co_return std::unexpected(TalkSelftestError::speech(outcome.error()));
  const auto& hit = *outcome;
  const bool passed = utterance.must_wake ? hit && hit->trailing_words && !hit->audio.empty() : !hit;
  if (!passed) co_return std::unexpected(TalkSelftestError::unexpected_wake(utterance.text));
  co_return std::expected<void, TalkSelftestError>{};
}

asio::awaitable<std::expected<void, TalkSelftestError>> body(fs::path folder, std::string phrase) {
  if (auto missing = missing_model(folder)) co_return std::unexpected(*missing);
  auto engines = speech::load_local_speech(folder);
  if (!engines) co_return std::unexpected(TalkSelftestError::speech(engines.error()));
  co_return co_await run_utterances(*engines, std::move(phrase));
}

}  // namespace

std::optional<TalkSelftestError> missing_model(const fs::path& folder) {
  if (auto missing = speech::models::missing_asr_model(folder)) return TalkSelftestError::models_missing(*missing);
  return std::nullopt;
}

asio::awaitable<std::expected<void, TalkSelftestError>> run_utterances(speech::LocalSpeech& engines,
                                                                       std::string phrase) {
  for (const auto& utterance : utterances(phrase)) {
    if (auto passed = co_await run_utterance(engines, phrase, utterance); !passed) co_return passed;
  }
  co_return std::expected<void, TalkSelftestError>{};
}

std::expected<void, TalkSelftestError> wake_scenario(const fs::path& folder, const std::string& phrase) {
  std::optional<asio::io_context> loop;
  try {
    loop.emplace(1);
  } catch (const std::exception& error) {
    return std::unexpected(TalkSelftestError::runtime(error.what()));
  }
  auto done = asio::co_spawn(*loop, body(folder, phrase), asio::use_future);
  loop->run();
  return done.get();
}

asio::awaitable<bool> wake(::zanvel::selftest::SelftestContext context) {
  const fs::path folder = !context.args.empty()
                              ? fs::path(context.args.front())
                              : speech::default_model_cache().value_or(fs::path(speech::kModelCacheSubfolder));
  const std::string phrase = context.settings->get_string("wakePhrase").value_or(kDefaultWakePhrase);
  auto scenario = [folder, phrase] { return wake_scenario(folder, phrase); };
  co_return co_await run_scenario(*context.runtime, scenario);
}

}  // namespace zanvel::talk::selftest
