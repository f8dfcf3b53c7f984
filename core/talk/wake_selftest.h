// The "wake" self-test: speaks a sentence that starts with the wake phrase and one that only
// mentions the product's name with the on-device synthesiser, streams each at 16 kHz through the
// wake-word detector, and requires the first to wake with words after the phrase and the second
// not to wake. It needs the three model packs in the model cache (its first argument, else the
// user's model cache) and never fetches them: without them it fails with "wake skipped: missing
// <path>...", which the test suite counts as skipped. The speech work runs on a blocking thread of
// the run's runtime, with a loop of its own.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"
#include "core/speech/engines.h"
#include "core/talk/selftest_error.h"

namespace zanvel::talk::selftest {

inline constexpr const char* kDefaultWakePhrase = "Hey Zanvel";
inline constexpr const char* kMentionSentence = "We are going to the store on Zanvel.";

boost::asio::awaitable<bool> wake(::zanvel::selftest::SelftestContext context);

// The body on the calling thread: its own loop, the model check, the load, both utterances.
std::expected<void, TalkSelftestError> wake_scenario(const std::filesystem::path& folder, const std::string& phrase);

// The first of the three model items that is not installed in `folder` (a folder pack also needs
// its unpack marker); nothing when all are.
std::optional<TalkSelftestError> missing_model(const std::filesystem::path& folder);

// Both utterances through synthesis and the detector, on the current coroutine's executor.
boost::asio::awaitable<std::expected<void, TalkSelftestError>> run_utterances(speech::LocalSpeech& engines,
                                                                             std::string phrase);

}  // namespace zanvel::talk::selftest
