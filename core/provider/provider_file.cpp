#include "core/provider/provider_file.h"

#include <array>

#include <fmt/format.h>

#include "core/json/reader.h"
#include "core/json/writer.h"

namespace zanvel::provider::provider_file {
namespace {

using Ordered = nlohmann::ordered_json;

constexpr std::array<std::string_view, 7> kFields = {
    "backend", "geminiKey", "textKey", "baseURL", "chatModel", "fastModel", "liveModel",
};

std::string* string_field(ProviderSettings& settings, std::size_t index) {
  switch (index) {
    case 1: return &settings.gemini_key;
    case 2: return &settings.text_key;
    case 3: return &settings.base_url;
    case 4: return &settings.chat_model;
    case 5: return &settings.fast_model;
    case 6: return &settings.live_model;
    default: return nullptr;
  }
}

std::expected<void, std::string> read_field(ProviderSettings& settings, std::size_t index,
                                            const Ordered& value) {
  if (!value.is_string()) {
    return std::unexpected(fmt::format("invalid type for `{}`, expected a string", kFields[index]));
  }
  const std::string& text = value.get_ref<const std::string&>();
  if (index == 0) {
    auto backend = parse_backend(text);
    if (!backend) return std::unexpected(backend.error());
    settings.backend = *backend;
    return {};
  }
  *string_field(settings, index) = text;
  return {};
}

}  // namespace

std::expected<ReadSettings, std::string> parse(std::string_view text) {
  auto document = json::parse_ordered(text);
  if (!document) return std::unexpected(document.error().to_string());
  ReadSettings read;
  if (document->is_array()) {
    if (document->size() > kFields.size()) {
      return std::unexpected(fmt::format("invalid length {}, expected at most 7 elements", document->size()));
    }
    for (std::size_t i = 0; i < document->size(); ++i) {
      if (auto ok = read_field(read.settings, i, (*document)[i]); !ok) return std::unexpected(ok.error());
    }
  } else if (document->is_object()) {
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      auto member = document->find(std::string(kFields[i]));
      if (member == document->end()) continue;
      if (auto ok = read_field(read.settings, i, *member); !ok) return std::unexpected(ok.error());
    }
  } else {
    return std::unexpected(std::string("invalid type, expected struct ProviderSettings"));
  }
  read.holds_keys = !read.settings.gemini_key.empty() || !read.settings.text_key.empty();
  return read;
}

std::string write(const ProviderSettings& settings) {
  Ordered document = Ordered::object();
  document["backend"] = std::string(backend_name(settings.backend));
  document["baseURL"] = settings.base_url;
  document["chatModel"] = settings.chat_model;
  document["fastModel"] = settings.fast_model;
  document["liveModel"] = settings.live_model;
  return json::write_compact(document);
}

}  // namespace zanvel::provider::provider_file
