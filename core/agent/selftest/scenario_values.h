// Values the voice agent scenarios build and compare: the test tone they speak, the sentence
// keys that find repeated sentences, and equality of agent notices. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/agent/agent_messages.h"

namespace zanvel::agent::selftest {

// n bytes of 16-bit little-endian PCM: blocks of 8 samples at +8000 then 8 at -8000 (1 kHz at
// 16 kHz); an odd n loses its last byte.
std::vector<std::uint8_t> tone_pcm(std::size_t n);

// The pieces of `text` between any of the three separators, each reduced to its letters and
// digits (any script); pieces left empty are skipped.
std::vector<std::string> sentence_keys(std::string_view text, char first, char second, char third);

// Same kind of notice with equal contents.
bool agent_event_eq(const AgentNotice& a, const AgentNotice& b);

}  // namespace zanvel::agent::selftest
