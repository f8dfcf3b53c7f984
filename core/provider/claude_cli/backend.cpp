#include "core/provider/shape.h"
#include "core/provider/claude_cli/backend.h"

#include <array>
#include <cstdlib>
#include <sstream>

#include "core/json/reader.h"
#include "core/provider/openai_json.h"
#include "core/provider/vek_signin/auth.h"
#include "core/util/launch_environment.h"
#include "core/util/utf8.h"

namespace zanvel::provider::backend_vek_claude {
namespace {

namespace ja = json_access;

constexpr std::string_view kJsonOnly =
    "Respond with valid JSON only, with no markdown code fences or extra text.";

constexpr std::array<std::string_view, 10> kRemovedVariables = {
    "CLAUDECODE",
    "CLAUDE_CODE_OAUTH_TOKEN",
    "CLAUDE_CODE_OAUTH_TOKEN_FILE_DESCRIPTOR",
    "CLAUDE_CODE_SIMPLE",
    "ANTHROPIC_API_KEY",
    "ANTHROPIC_AUTH_TOKEN",
    "ANTHROPIC_BASE_URL",
    "CLAUDE_CODE_USE_BEDROCK",
    "CLAUDE_CODE_USE_VERTEX",
    "CLAUDE_CODE_USE_FOUNDRY",
};

bool is_safe_folder_id(const std::string& id) {
  return !id.empty() && id != "." && id != ".." && id.find('/') == std::string::npos &&
         id.find('\\') == std::string::npos && id.find('\0') == std::string::npos;
}

bool is_file(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string system_text_of(const Json& request) {
  std::string text = system_instruction_text(request);
  if (text.empty()) text = kDefaultSystemText;
  const Json* config = ja::object_member(request, "generationConfig");
  const std::string* mime = config != nullptr ? ja::string_member(*config, "responseMimeType") : nullptr;
  if (mime != nullptr && *mime == "application/json") text += "\n\n" + std::string(kJsonOnly);
  return text;
}

}  // namespace

std::optional<std::filesystem::path> find_sign_in(const std::optional<Json>& record,
                                                  const std::filesystem::path& base) {
  if (!record) return std::nullopt;
  const std::string* type = ja::string_member(*record, "type");
  const Json* accounts = ja::array_member(*record, "accounts");
  if (type == nullptr || *type != "oauth" || accounts == nullptr) return std::nullopt;
  for (const auto& account : *accounts) {
    if (!account.is_object()) continue;
    const Json* sign_in_required = ja::member(account, "signInRequired");
    if (sign_in_required != nullptr && !sign_in_required->is_null()) continue;
    const std::string* folder_id = ja::string_member(account, "dirId");
    if (folder_id == nullptr || !is_safe_folder_id(*folder_id)) continue;
    return base / "anthropic-subscription-claude" / *folder_id;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> find_cli(const std::filesystem::path& profile) {
  const auto local = profile / ".local" / "bin" / kProgramName;
  if (is_file(local)) return local;
  const char* path_variable = std::getenv("PATH");
  if (path_variable == nullptr) return std::nullopt;
  std::istringstream entries(path_variable);
  std::string entry;
  while (std::getline(entries, entry, ':')) {
    const std::filesystem::path folder(entry);
    if (!folder.is_absolute()) continue;
    if (is_file(folder / kProgramName)) return folder / kProgramName;
  }
  return std::nullopt;
}

TurnCursor::TurnCursor(const Json& request) : contents_(ja::array_member(request, "contents")) {}

std::optional<std::string> TurnCursor::render_turn() {
  while (contents_ != nullptr && position_ < contents_->size()) {
    const Json& content = (*contents_)[position_++];
    const Json* parts = ja::array_member(content, "parts");
    if (parts == nullptr) continue;
    std::string text;
    for (const auto& part : *parts) {
      const std::string* piece = ja::string_member(part, "text");
      if (piece != nullptr && !ja::is_true(part, "thought")) text += *piece;
    }
    if (text.empty()) continue;
    const std::string* role = ja::string_member(content, "role");
    return (role != nullptr && *role == "model" ? "Assistant: " : "User: ") + text;
  }
  return std::nullopt;
}

RenderedCall render_prompt(std::string_view model, const Json& request) {
  RenderedCall call;
  call.system_text = system_text_of(request);
  TurnCursor cursor(request);
  bool first = true;
  while (auto line = cursor.render_turn()) {
    if (!first) call.prompt += '\n';
    call.prompt += *line;
    first = false;
  }
  call.arguments = {"-p",
                    "--output-format",
                    "json",
                    "--model",
                    std::string(model),
                    std::string(kSystemFileArgument),
                    "",
                    "--no-session-persistence",
                    "--tools",
                    "",
                    "--strict-mcp-config",
                    "--setting-sources",
                    ""};
  return call;
}

std::expected<GeminiReply, ProviderError> parse_result(std::string_view output) {
  const auto unreadable = [] { return std::unexpected(failed("Claude Code returned an unreadable reply.")); };
  auto parsed = json::parse_sorted(output);
  if (!parsed || !parsed->is_object()) return unreadable();
  const std::string* type = ja::string_member(*parsed, "type");
  if (type == nullptr || *type != "result") return unreadable();
  if (ja::is_true(*parsed, "is_error")) {
    return std::unexpected(
        failed("Claude Code reported a model error. Check your sign-in and model in vek."));
  }
  const std::string* result = ja::nonempty_string_member(*parsed, "result");
  if (result == nullptr) return std::unexpected(failed("Claude Code returned an empty reply."));
  return reply_from_parts({text_part(*result)});
}

std::map<std::string, std::string> child_environment(const std::filesystem::path& account_folder) {
  std::map<std::string, std::string> environment;
  for (const std::string& entry : util::launch_environment()) {
    const auto equals = entry.find('=');
    environment[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  for (auto name : kRemovedVariables) environment.erase(std::string(name));
  environment["CLAUDE_CONFIG_DIR"] = account_folder.string();
  environment["CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC"] = "1";
  return environment;
}

}  // namespace zanvel::provider::backend_vek_claude
