// The self-test "dictation": speaks a sentence with the on-device voice, hears it back through
// the detector and recogniser that dictation into a field uses, and passes when the recogniser
// heard "thursday". It needs the three model packs in the model cache (its first argument not
// starting with "-", else the user's model cache) and never fetches them: without them it fails
// with "dictation failed: missing <path>...", which the test suite counts as skipped. The speech
// work runs on a blocking thread of the run's runtime.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::writer::dictation {

boost::asio::awaitable<bool> selftest(::zanvel::selftest::SelftestContext context);

// The model cache the test reads: the first argument that is empty or does not start with "-",
// else the user's model cache.
std::filesystem::path selftest_folder(const std::vector<std::string>& args);

}  // namespace zanvel::writer::dictation
