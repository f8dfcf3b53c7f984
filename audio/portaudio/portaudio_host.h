// The system's audio host: PortAudio on ALSA's default PCM, which the ALSA plugins route to the
// sound server (PulseAudio or PipeWire). Device identifiers are PortAudio device names; a
// render device captured in loopback records the default sink's monitor through libpulse.
// Safe to call from any thread.
#pragma once

#include <expected>
#include <memory>

#include "audio/device/platform.h"

namespace zanvel::audio {

// The process's one PortAudio host; initialises the library on first use.
std::expected<std::shared_ptr<PlatformHost>, PlatformError> system_host();

}  // namespace zanvel::audio
