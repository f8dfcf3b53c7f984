// The writer self-test body: the gesture check, the six scripted cases and the eight flows on a
// writer service over the given fixture and a scripted model, then one live write through a
// real model port. Prints the summary line "writer: gestures ... live ..." on standard output.
#pragma once

#include <memory>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"
#include "core/writer/fixture.h"

namespace zanvel::writer::selftest {

// True when the gestures, every case, every flow and the live write passed.
boost::asio::awaitable<bool> run_live(::zanvel::selftest::SelftestContext context,
                                      std::shared_ptr<WriterFixture> fixture);

}  // namespace zanvel::writer::selftest
