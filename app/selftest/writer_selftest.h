// The app-level "writer" self-test: the writer body (gestures, scripted cases, flows and the
// live write) against the zanvel-writer-fixture window of another process, read and written
// through the desktop's real field port; with "--shot-dir DIR", then two screenshots of the
// writer's overlay beside the fixture text. Runs the windowed frame with the writer's commands
// and start-up on the main thread and its body on a thread of its own; the writer's coroutines
// run on the self-test's runtime.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::writer_test {

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::writer_test
