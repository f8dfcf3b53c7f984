#include "app/onboarding/ready.h"

#include "app/windows/windows.h"
#include "core/json/record.h"

namespace zanvel::onboarding_actions {
constexpr auto describe_json(json::Tag<ReadyEvent>) {
  return json::record("ReadyEvent", json::field("step", &ReadyEvent::step),
                      json::field("completed", &ReadyEvent::completed));
}

std::optional<ReadyEvent> read_ready_event(const nlohmann::ordered_json& payload) {
  auto read = json::read_record<ReadyEvent>(payload);
  if (!read) return std::nullopt;
  return *read;
}

shell::Shell::ListenerId listen_onboarding_ready(shell::Shell& app, std::function<void(const ReadyEvent&)> on_ready) {
  return app.listen("onboarding-ready", {std::string(windows::kOnboardingLabel)},
                    [on_ready = std::move(on_ready)](const shell::PageEvent& event) {
                      if (auto ready = read_ready_event(event.payload)) on_ready(*ready);
                    });
}

}  // namespace zanvel::onboarding_actions
