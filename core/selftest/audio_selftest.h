// The "audio" self-test: the echo canceller removes at least 20 dB of a delayed copy of her voice
// while passing the user's overlapping speech nearly unchanged, and the talk-over listener stays
// quiet on the cancelled echo but hears the user over the playback, all offline on stored speech
// clips. Given "--input ID" and "--output ID", it then plays speech through the default devices
// (which must carry those identifiers) and requires the echo-cancelled capture to hear it. Prints
// nothing on a pass, one line on standard error for a failure. Runs on the calling thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/selftest/context.h"

namespace zanvel::selftest::audio {

struct DeviceIds {
  std::string input;
  std::string output;
};

// The two identifiers when both flags carry a value; a flag given last without one ends the scan.
std::optional<DeviceIds> device_ids(const std::vector<std::string>& args);

// The reason the offline part failed, or nothing.
std::optional<std::string> run_offline();

// The reason the device loop failed, or nothing.
std::optional<std::string> run_device_loop(const DeviceIds& ids);

boost::asio::awaitable<bool> run(SelftestContext context);

}  // namespace zanvel::selftest::audio
