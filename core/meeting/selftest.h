// The "meeting" self-test: a scripted three-person call recorded into the scratch home with
// synthetic tones, stub transcription, a fixed voice splitter and a canned notes model; it checks
// the call-app check, both tracks, the note file, the memory note, recall and the dream pass.
// Prints "PASS label" or "FAIL label" per check on standard output.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::meeting::selftest {

boost::asio::awaitable<bool> run_meeting_test(::zanvel::selftest::SelftestContext context);

}  // namespace zanvel::meeting::selftest
