#include "core/agent/permissions_selftest.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/agent/tool_dispatch.h"
#include "core/util/atomic_write.h"
#include "core/util/restrict_to_owner.h"

namespace zanvel::selftest {
namespace permissions {
namespace {

using Json = nlohmann::json;

std::string status_of(const Json& record) {
  const auto response = record.find("response");
  if (response == record.end() || !response->is_object()) return {};
  const auto status = response->find("status");
  return status != response->end() && status->is_string() ? status->get<std::string>() : std::string();
}

bool has_screen_note(const Json& record) {
  const auto response = record.find("response");
  return response != record.end() && response->is_object() && response->contains("screen");
}

std::vector<Json> marked(std::vector<Json> responses) {
  agent::tool_dispatch::screenshot_response(responses);
  return responses;
}

bool marking_holds() {
  const auto two = marked({tool_response('1', "click"), tool_response('2', "look_at_screen")});
  const bool looked = status_of(two[1]) == "error" && has_screen_note(two[1]) && status_of(two[0]) == "ok";
  const auto one = marked({tool_response('1', "click")});
  const bool clicked = status_of(one[0]) == "ok" && has_screen_note(one[0]);
  return looked && clicked;
}

// Written owner-only from its first byte, restricted again, removed; stops at the first failure.
bool private_file_steps(const std::filesystem::path& home) {
  const std::filesystem::path file = home / kPrivateFileName;
  const std::string fixture = Json{{"email", "permissions-check@example.invalid"}}.dump();
  if (!util::atomic_write::write_private_file(file, fixture)) return false;
  if (!util::restrict_to_owner(file)) return false;
  std::error_code error;
  return std::filesystem::remove(file, error) && !error;
}

}  // namespace

nlohmann::json tool_response(char id, const std::string& name) {
  nlohmann::json record;
  record["id"] = std::string(1, id);
  record["name"] = name;
  record["response"] = {{"status", "ok"}};
  return record;
}

bool run_checks(const std::filesystem::path& home) {
  const bool marking = marking_holds();
  const bool file_steps = private_file_steps(home);
  return marking && file_steps;
}

}  // namespace permissions

boost::asio::awaitable<bool> permissions_test(SelftestContext context) {
  co_return permissions::run_checks(context.home);
}

}  // namespace zanvel::selftest
