#include "core/provider/local_endpoint.h"

#include "core/provider/openai/translate.h"

namespace zanvel::provider::model::local_endpoint {
namespace {

Json refusal(std::string_view text) { return {{"error", std::string(text)}}; }

bool is_release(const Json& arguments) {
  for (const auto& [key, value] : arguments.items()) {
    if (key != "op" && key != "lease") return false;
  }
  return true;
}

// The claim the arguments describe, or none when they do not make a usable one.
std::optional<LocalEndpointClaim> read_claim(const Json& arguments, std::string_view caller) {
  LocalEndpointClaim claim;
  claim.owner = std::string(caller);
  auto url = arguments.find("url");
  if (url == arguments.end() || !url->is_string()) return std::nullopt;
  auto endpoint = loopback_endpoint(url->get_ref<const std::string&>());
  if (!endpoint) return std::nullopt;
  claim.url = std::move(*endpoint);
  auto model = arguments.find("model");
  if (model == arguments.end() || !model->is_string() || model->get_ref<const std::string&>().empty()) {
    return std::nullopt;
  }
  claim.model = model->get<std::string>();
  if (auto vision = arguments.find("visionURL"); vision != arguments.end()) {
    if (!vision->is_string()) return std::nullopt;
    claim.vision_url = loopback_endpoint(vision->get_ref<const std::string&>());
    if (!claim.vision_url) return std::nullopt;
  }
  if (auto vision_model = arguments.find("visionModel"); vision_model != arguments.end()) {
    if (!vision_model->is_string() || vision_model->get_ref<const std::string&>().empty() || !claim.vision_url) {
      return std::nullopt;
    }
    claim.vision_model = vision_model->get<std::string>();
  }
  return claim;
}

}  // namespace

std::optional<std::string> loopback_endpoint(std::string_view text) {
  auto url = chat_completions_url(text);
  if (!url || url->scheme() != "http" || !is_local_http(*url)) return std::nullopt;
  if (url->has_userinfo() || url->has_query() || url->has_fragment()) return std::nullopt;
  return std::string(url->buffer());
}

Json claim(Provider& provider, const Json& arguments, std::string_view caller) {
  return provider.with_config([&](ProviderConfig& config) -> Json {
    if (config.claim && config.claim->owner != caller) return refusal(kOwnedElsewhere);
    if (!arguments.is_object()) return refusal(kSupplyEndpoint);
    if (is_release(arguments)) {
      if (config.claim) config.claim.reset();
      return Json::object();
    }
    auto claim = read_claim(arguments, caller);
    if (!claim) return refusal(kSupplyEndpoint);
    config.claim = std::move(*claim);
    return Json::object();
  });
}

void clear(Provider& provider, std::string_view owner) {
  provider.with_config([&](ProviderConfig& config) {
    if (config.claim && config.claim->owner == owner) config.claim.reset();
  });
}

}  // namespace zanvel::provider::model::local_endpoint
