// A recording double of the ports an applied onboarding action reaches: each call is kept as one
// readable line, and the account, model and permission answers are set by the test.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/onboarding/apply.h"

namespace zanvel::onboarding {

class RecordingPorts final : public ActionPorts {
 public:
  std::vector<std::string> calls;
  bool signed_in = false;
  std::set<ModelPath> ready_paths;
  std::set<OnboardingPermission> passing_checks;
  std::optional<std::string> dock_failure;

  void write_setting(std::string_view key, nlohmann::json value) override {
    calls.push_back("setting " + std::string(key) + "=" + value.dump());
  }
  void set_voice_language(std::string_view code) override { calls.push_back("voiceLanguage " + std::string(code)); }
  std::optional<std::string> update_dock_shortcut(bool in_dock) override {
    calls.push_back(in_dock ? "shortcut on" : "shortcut off");
    return dock_failure;
  }
  void save_skills(const std::vector<std::string>& ids) override {
    std::string line = "skills";
    for (const auto& id : ids) line += " " + id;
    calls.push_back(line);
  }
  void save_interview(const std::vector<InterviewPair>& pairs) override {
    std::string line = "interview";
    for (const auto& pair : pairs) line += " [" + pair.question + "|" + pair.answer + "]";
    calls.push_back(line);
  }
  void clear_completion() override { calls.push_back("clear completion"); }
  bool is_signed_in() override { return signed_in; }
  bool model_path_ready(ModelPath path) override { return ready_paths.contains(path); }
  bool check_permission(OnboardingPermission permission) override {
    calls.push_back("check " + json::write_record(permission));
    return passing_checks.contains(permission);
  }
};

}  // namespace zanvel::onboarding
