#include "core/provider/dispatch.h"

namespace zanvel::provider::dispatch {

bool needs_gemini_only_feature(std::string_view model, const GeminiRequest& request) {
  if (model == kGeminiImageModel) return true;
  if (!request.is_object()) return false;
  auto tools = request.find("tools");
  if (tools == request.end() || !tools->is_array()) return false;
  for (const Json& tool : *tools) {
    if (!tool.is_object()) continue;
    auto computer_use = tool.find("computerUse");
    if (computer_use != tool.end() && !computer_use->is_null()) return true;
  }
  return false;
}

std::expected<ProviderBackend, ProviderError> route(const ResolvedSettings& settings, std::string_view model,
                                                    const GeminiRequest& request) {
  if (!needs_gemini_only_feature(model, request)) return settings.backend;
  if (settings.local_mode()) return std::unexpected(failed("This feature is not available in local mode."));
  if (settings.backend == ProviderBackend::Cloud || settings.backend == ProviderBackend::Gemini) {
    return settings.backend;
  }
  if (!settings.gemini_key.empty()) return ProviderBackend::Gemini;
  return std::unexpected(failed("This feature requires Zanvel Cloud or a Gemini API key in Account settings."));
}

}  // namespace zanvel::provider::dispatch
