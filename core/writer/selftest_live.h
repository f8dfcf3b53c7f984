// The writer self-test's live step: one write through a real model port into the fixture's text
// box. The configured back-end is used when it is ready; otherwise, unless "--live" demands it,
// the loopback mock model server through the OpenAI-compatible back-end of a fixture provider
// file. Runs in one task of the self-test's runtime.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/chat/memory_port.h"
#include "core/selftest/context.h"
#include "core/writer/fixture.h"

namespace zanvel::writer::selftest_live {

inline constexpr std::string_view kLiveDraft = "i can meet tomorow at 3 if that work for you.";
inline constexpr std::string_view kFixtureProviderFile = "provider-writer-selftest.json";

// True when the write was applied and changed the draft into a text that is not blank. Prints
// "writer live: " and the text on standard output; failures on standard error.
boost::asio::awaitable<bool> run(const ::zanvel::selftest::SelftestContext& context,
                                 std::shared_ptr<chat::MemoryStore> memory, std::shared_ptr<WriterFixture> fixture);

}  // namespace zanvel::writer::selftest_live
