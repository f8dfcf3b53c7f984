// The job registry as the tool dispatch's sub-agent service: hand-offs, the serve operations,
// the project list and the companion app's command line. A folder the model names must lie under
// the home-folder guard or be one of the companion app's projects. Safe from any thread.
#pragma once

#include <memory>

#include "core/connections/services.h"
#include "core/subagents/registry.h"

namespace zanvel::subagents {

class SubagentConnections final : public connections::SubagentService {
 public:
  SubagentConnections(std::shared_ptr<Subagents> registry, std::shared_ptr<const files::HomeGuard> guard)
      : registry_(std::move(registry)), guard_(std::move(guard)) {}

  connections::ThreadLinkTable& thread_links() override { return links_; }
  std::optional<connections::AgentsLaunch> locate_desk() override;
  boost::asio::awaitable<connections::CommandOutput> run_thread_command(std::chrono::seconds limit,
                                                                        connections::AgentsLaunch launch,
                                                                        std::vector<std::string> args) override;
  bool app_installed() override;
  boost::asio::awaitable<std::expected<std::vector<connections::ProjectRecord>, std::string>> list_projects() override;
  boost::asio::awaitable<connections::Json> hand_off(connections::HandOffRequest request) override;
  boost::asio::awaitable<connections::Json> serve(connections::Json request) override;

 private:
  std::shared_ptr<Subagents> registry_;
  std::shared_ptr<const files::HomeGuard> guard_;
  connections::ThreadLinkTable links_;
};

}  // namespace zanvel::subagents
