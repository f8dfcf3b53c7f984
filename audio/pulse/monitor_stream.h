// Loopback capture of what the default sink plays: records its monitor source through libpulse.
// The stream's reader thread ("zanvel-loopback") runs the data handler once per 10 ms read.
#pragma once

#include <expected>
#include <memory>

#include "audio/device/platform.h"

namespace zanvel::audio {

// Connects to the sound server and prepares the recording of the default sink's monitor in
// `config`'s rate and channel count (f32 samples); recording begins at start().
std::expected<std::unique_ptr<PlatformStream>, PlatformError> open_monitor_stream(
    const StreamConfig& config, InputDataHandler data, StreamErrorHandler error);

}  // namespace zanvel::audio
