// What extensions may ask the host for: the seventeen operations behind the host calls, each with
// its default answer, and the do-nothing services the desktop app hands its plugin manager.
// Implementations are shared by every loaded extension and called from the extensions' own
// threads, so every operation must be safe to call concurrently from any thread.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zanvel::plugins {

using Json = nlohmann::json;

struct ProviderInfo {
  bool available = false;
  bool local = false;
  bool openai = false;
};

// A text the extension left out is empty.
struct HandoffRequest {
  std::string runner;
  std::string goal;
  std::string folder;
  std::string agent;
};

struct GatewayLease {
  std::string url;
  std::string token;
};

template <class T>
using HostResult = std::expected<T, std::string>;

class HostServices {
 public:
  virtual ~HostServices() = default;

  virtual HostResult<std::string> capture_screen(double max_width, double quality);
  virtual HostResult<void> settle_screen();
  virtual HostResult<Json> perform_input_action(const std::string& name, const Json& arguments);
  virtual HostResult<ProviderInfo> provider_info();
  virtual HostResult<Json> generate(const Json& request);
  virtual void cancel_generation() {}
  virtual HostResult<void> say(const std::string& text);
  virtual HostResult<void> voice_status(const std::string& text);
  virtual HostResult<void> provider_voice_status(const std::string&, const std::string&) { return {}; }
  virtual void extension_unloaded(const std::string&) {}
  virtual HostResult<Json> claim_local_endpoint(const std::string& owner, const Json& arguments);
  virtual void release_local_endpoint(const std::string&) {}
  virtual HostResult<Json> run_task_op(const std::string& op, const Json& arguments);
  virtual HostResult<Json> hand_off(const HandoffRequest& request);
  virtual HostResult<GatewayLease> gateway_lease();
  // The same for every implementation: one log line "extension[<id>]: <message>".
  void log(std::string_view extension_id, std::string_view message);
  virtual void note(const std::string&) {}
};

// Every default; the desktop app's services.
class NoHostServices final : public HostServices {};

inline constexpr const char* kNoCapture = "Screen capture service is not available.";
inline constexpr const char* kNoSettle = "Screen settle service is not available.";
inline constexpr const char* kNoInput = "Desktop input service is not available.";
inline constexpr const char* kNoProviderInfo = "Model provider info service is not available.";
inline constexpr const char* kNoGeneration = "Model generation service is not available.";
inline constexpr const char* kNoVoice = "Voice output service is not available.";
inline constexpr const char* kNoVoiceStatus = "Voice status service is not available.";
inline constexpr const char* kNoEndpoint = "Local provider endpoint service is not available.";
inline constexpr const char* kNoTasks = "Tasks service is not available.";
inline constexpr const char* kNoHandoff = "Hand-off service is not available.";
inline constexpr const char* kNoAccount = "Account service is not available.";

}  // namespace zanvel::plugins
