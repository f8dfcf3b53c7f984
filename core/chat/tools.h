// The chat's tools object: the declarations the chat model is offered, the action label of a
// call, the run of one call (always exactly one normalised JSON answer, never a failure) and the
// record of the user's turns that the confirmation rule reads. One object is created with the
// chat session and shared read-only; every method is safe from any thread, also concurrently.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "core/issue/report.h"

#include "core/tools/declaration.h"

namespace zanvel::agent {
class CalendarTimeCell;
}
namespace zanvel::connections {
struct ConnectionServices;
}
namespace zanvel::input_tools {
class InputTools;
}
namespace zanvel::plugins {
class PluginManager;
}
namespace zanvel::provider {
class Provider;
}
namespace zanvel::runtime {
class Runtime;
}

namespace zanvel::chat {

class MemoryStore;

class ChatTools {
 public:
  virtual ~ChatTools() = default;

  // The tools the chat can run here, in catalogue order.
  virtual std::vector<::zanvel::tools::declarations::ToolDeclaration> declarations() const = 0;

  // The short label shown while the call runs.
  virtual std::string label(std::string_view name, const nlohmann::json& args) const = 0;

  // Runs one call made in the conversation `conversation` (a chat id) and yields its
  // normalised answer {"status", "message"?, ...}. Dropping the task abandons the call.
  virtual boost::asio::awaitable<nlohmann::json> run(std::string name, nlohmann::json args,
                                                     std::string conversation) const = 0;

  // The user took a turn in `conversation` now, saying `words`.
  virtual void note_user_turn(std::string_view conversation, std::string_view words) const = 0;
};

// What the chat's tools can reach; an absent handle leaves its tools undeclared and refused.
struct ChatToolsOptions {
  std::filesystem::path home{};
  std::shared_ptr<MemoryStore> memory{};                     // recall and remember
  std::shared_ptr<provider::Provider> provider{};            // web search
  std::shared_ptr<connections::ConnectionServices> connections{};
  // Where the user's latest turn goes for the consent check of the connection tools.
  std::shared_ptr<agent::CalendarTimeCell> latest_turn{};
  // report_issue is offered only with a reporter whose confirmer shows the user the draft.
  std::optional<issue::IssueReporter> issue_reporter{};
  std::shared_ptr<input_tools::InputTools> input{};          // pointer and keyboard tools
  std::shared_ptr<plugins::PluginManager> plugins{};         // the loaded extensions' tools, asked first
  ::zanvel::tools::declarations::HostPlatform platform = ::zanvel::tools::declarations::HostPlatform::Linux;
  runtime::Runtime* runtime = nullptr;  // required: its blocking pool runs files and input tools
};

std::shared_ptr<ChatTools> make_chat_tools(ChatToolsOptions options);

}  // namespace zanvel::chat
