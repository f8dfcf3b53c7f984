// The stored model set-up (provider.json plus the keys kept in the secret store), the settings
// block held under the provider store's lock, and its resolution into the record each request
// works from. Plain values and pure functions; safe from any thread.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/provider/backend.h"
#include "core/provider/context.h"

namespace zanvel::provider {

// Every environment variable of the process, taken once when a store is built.
using EnvSnapshot = std::map<std::string, std::string>;

struct ProviderSettings {
  ProviderBackend backend = ProviderBackend::Cloud;
  std::string gemini_key{};  // "geminiKey"
  std::string text_key{};    // "textKey"
  std::string base_url{};    // "baseURL"
  std::string chat_model{};  // "chatModel"
  std::string fast_model{};  // "fastModel"
  std::string live_model{};  // "liveModel"

  friend bool operator==(const ProviderSettings&, const ProviderSettings&) = default;
};

// A model server on this machine that an extension lends to the assistant. Lives in memory only.
struct LocalEndpointClaim {
  std::string owner{};                       // the extension's id
  std::string url{};                         // chat-completions endpoint, normalised
  std::string model{};                       // not empty
  std::optional<std::string> vision_url{};   // chat-completions endpoint for requests with images
  std::optional<std::string> vision_model{}; // not empty when present

  friend bool operator==(const LocalEndpointClaim&, const LocalEndpointClaim&) = default;
};

// The five service addresses the back-ends use in place of constants.
struct ServiceBases {
  std::string gemini_api = "https://generativelanguage.googleapis.com";
  std::string gemini_live =
      "wss://generativelanguage.googleapis.com/ws/"
      "google.ai.generativelanguage.v1beta.GenerativeService.BidiGenerateContent";
  std::string openai = "https://api.openai.com/v1";
  std::string openrouter = "https://openrouter.ai/api/v1";
  std::string anthropic = "https://api.anthropic.com/v1";

  friend bool operator==(const ServiceBases&, const ServiceBases&) = default;
};

// What the provider store's lock guards.
struct ProviderConfig {
  ProviderSettings settings;
  ServiceBases bases{};
  std::optional<LocalEndpointClaim> claim{};
};

// The set-up as one request sees it; every back-end reads it and none changes it.
struct ResolvedSettings {
  std::string gemini_key{};
  std::string text_key{};
  std::string base_url{};
  std::string chat_model{};
  std::string fast_model{};
  std::string live_model{};
  ServiceBases bases{};
  std::optional<LocalEndpointClaim> claim{};
  ProviderBackend backend = ProviderBackend::Cloud;

  bool local_mode() const { return claim.has_value(); }
  friend bool operator==(const ResolvedSettings&, const ResolvedSettings&) = default;
};

inline constexpr std::string_view kDefaultLiveModel = "gemini-4-live";

namespace keys {

// The configured key trimmed; else GEMINI_API_KEY trimmed; else the vek google key; else "".
std::string gemini_key(std::string_view configured, const EnvSnapshot& env,
                       std::string_view vek_google_key);

// "" for vekChatGPT and vekClaude; else textKey trimmed; else the back-end's variable trimmed
// (OPENAI_API_KEY for openai and custom, OPENROUTER_API_KEY, ANTHROPIC_API_KEY); else "".
std::string text_key(const ProviderSettings& settings, const EnvSnapshot& env);

}  // namespace keys

namespace settings {

// Pure: the block, the environment and the vek google key ("" when none) into one record.
ResolvedSettings resolve(const ProviderConfig& config, const EnvSnapshot& env,
                         std::string_view vek_google_key);

inline ResolvedSettings clone_resolved(const ResolvedSettings& resolved) { return resolved; }

}  // namespace settings

// The standard chat model id; the status and the logs name what it resolves to on a back-end.
inline constexpr std::string_view kStandardChatModel = "gemini-4-hydrogen";

// The id to send on the active back-end for a caller's Gemini-style model id.
std::string resolve_model(std::string_view requested, const ResolvedSettings& settings);

// The start-up's log line of the back-end in use: "provider: using <title> (<name>), chat model
// <id>, fast model <id>", the ids being those the back-end is sent for the chat's two models; the
// cloud in a build without one is no model at all.
std::string backend_line(const ResolvedSettings& settings, CloudSignIn cloud);

// True for "gemini-3.8-flash" and "gemini-3.5-flash-lite", byte for byte.
bool is_fast_model_id(std::string_view id);

}  // namespace zanvel::provider
