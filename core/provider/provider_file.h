// provider.json: the stored back-end choice, base address and models. The API keys are not kept
// here (they live in the secret store); a file written by an older version may still hold them,
// and reading reports them so that the store can move them once. Pure functions; safe from any
// thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "core/provider/settings.h"

namespace zanvel::provider::provider_file {

inline constexpr std::string_view kFileName = "provider.json";
inline constexpr std::string_view kBadFileName = "provider.json.bad";

struct ReadSettings {
  ProviderSettings settings;
  // True when the file held a "geminiKey" or "textKey" that is not empty.
  bool holds_keys = false;
};

// An object (unknown keys ignored, missing keys default) or an array of at most seven values in
// the order backend, geminiKey, textKey, baseURL, chatModel, fastModel, liveModel. Any other
// shape, a non-string value, an unknown back-end or a repeated key is an error.
std::expected<ReadSettings, std::string> parse(std::string_view text);

// One compact object without the keys: {"backend":...,"baseURL":...,"chatModel":...,
// "fastModel":...,"liveModel":...}.
std::string write(const ProviderSettings& settings);

}  // namespace zanvel::provider::provider_file
