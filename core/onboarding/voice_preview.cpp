#include "core/onboarding/voice_preview.h"

#include <array>
#include <limits>

#include "core/util/base64.h"
#include "core/util/text.h"

namespace zanvel::embedded {
extern const std::span<const std::uint8_t> voice_preview_aoede;
extern const std::span<const std::uint8_t> voice_preview_kore;
extern const std::span<const std::uint8_t> voice_preview_leda;
extern const std::span<const std::uint8_t> voice_preview_puck;
extern const std::span<const std::uint8_t> voice_preview_charon;
extern const std::span<const std::uint8_t> voice_preview_fenrir;
}  // namespace zanvel::embedded

namespace zanvel::onboarding {
namespace {

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::uint64_t big_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[at + i];
  return value;
}

struct Box {
  std::string_view type;
  std::span<const std::uint8_t> payload;
};

// The box at `at`: a 32-bit size (0 runs to the end, 1 takes the 64-bit size after the type), a
// type and a payload. None when its size does not fit in `bytes`.
std::optional<Box> box_at(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t& next) {
  std::uint64_t size = big_endian(bytes, at, 4);
  std::size_t header = 8;
  if (size == 1) {
    if (bytes.size() - at < 16) return std::nullopt;
    size = big_endian(bytes, at + 8, 8);
    header = 16;
  } else if (size == 0) {
    size = bytes.size() - at;
  }
  if (size < header || size > bytes.size() - at) return std::nullopt;
  const auto* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
  next = at + static_cast<std::size_t>(size);
  return Box{std::string_view(type, 4), bytes.subspan(at + header, static_cast<std::size_t>(size) - header)};
}

std::optional<double> movie_seconds(std::span<const std::uint8_t> header) {
  if (header.empty()) return std::nullopt;
  std::uint64_t timescale = 0;
  std::uint64_t duration = 0;
  if (header[0] == 0) {
    if (header.size() < 20) return std::nullopt;
    timescale = big_endian(header, 12, 4);
    duration = big_endian(header, 16, 4);
  } else if (header[0] == 1) {
    if (header.size() < 32) return std::nullopt;
    timescale = big_endian(header, 20, 4);
    duration = big_endian(header, 24, 8);
  } else {
    return std::nullopt;
  }
  if (timescale == 0) return std::nullopt;
  return static_cast<double>(duration) / static_cast<double>(timescale);
}

std::optional<double> moov_seconds(std::span<const std::uint8_t> moov) {
  for (std::size_t at = 0; moov.size() - at >= 8;) {
    std::size_t next = 0;
    auto child = box_at(moov, at, next);
    if (!child) return std::nullopt;
    if (child->type == "mvhd") return movie_seconds(child->payload);
    at = next;
  }
  return std::nullopt;
}

}  // namespace

std::span<const VoicePreview> voice_previews() {
  static const std::array<VoicePreview, 6> previews = {{
      {"Aoede", "Aoede", "Warm default", "Warm, clear, and easy to listen to.", embedded::voice_preview_aoede},
      {"Kore", "Kore", "Crisp", "Clean edges, direct pacing, and steady clarity.", embedded::voice_preview_kore},
      {"Leda", "Leda", "Light & bright", "Light and expressive; keeps things moving.", embedded::voice_preview_leda},
      {"Puck", "Puck", "Lively", "Upbeat and quick on its feet; great for momentum.", embedded::voice_preview_puck},
      {"Charon", "Charon", "Calm & even", "Even-keeled and composed; grounded delivery.",
       embedded::voice_preview_charon},
      {"Fenrir", "Fenrir", "Deep & steady", "Measured and resonant; clear and unhurried.",
       embedded::voice_preview_fenrir},
  }};
  return previews;
}

std::optional<std::string> voice_preview_clip(std::string_view voice_id) {
  const std::string_view id = util::trim_whitespace(voice_id);
  for (const VoicePreview& preview : voice_previews()) {
    if (!equal_ignoring_ascii_case(preview.id, id)) continue;
    const std::string_view bytes(reinterpret_cast<const char*>(preview.clip.data()), preview.clip.size());
    return "data:audio/mp4;base64," + util::base64_encode(bytes);
  }
  return std::nullopt;
}

std::optional<M4aSummary> m4a_summary(std::span<const std::uint8_t> bytes) {
  bool file_type = false;
  std::uint64_t media = 0;
  std::optional<double> seconds;
  for (std::size_t at = 0; bytes.size() - at >= 8;) {
    std::size_t next = 0;
    auto box = box_at(bytes, at, next);
    if (!box) return std::nullopt;
    if (box->type == "ftyp") file_type = true;
    if (box->type == "mdat") {
      const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - media;
      media += std::min<std::uint64_t>(box->payload.size(), room);
    }
    if (box->type == "moov") seconds = moov_seconds(box->payload);
    at = next;
  }
  if (!file_type || media == 0 || !seconds) return std::nullopt;
  return M4aSummary{*seconds, media};
}

}  // namespace zanvel::onboarding
