#include "core/cloud_coding/config.h"

#include "core/home/home.h"
#include "core/log/log.h"
#include "core/subagents/desk.h"

namespace zanvel::cloud_coding {

void EndpointHandle::fire() {
  if (!stop) return;
  stop->send(true);
  stop.reset();
}

ServicePorts default_ports() {
  return ServicePorts{
      [] { return subagents::desk_process::locate_app().has_value(); },
      [](std::string_view line) { log::write_line(line); },
  };
}

std::shared_ptr<Config> Config::create(std::filesystem::path home, std::shared_ptr<provider::AccountService> account,
                                       boost::asio::any_io_executor executor) {
  return std::make_shared<Config>(std::move(home), home::profile_dir(), std::move(account), std::move(executor),
                                  default_ports());
}

Config::Config(std::filesystem::path home_folder, std::filesystem::path profile_folder,
               std::shared_ptr<provider::AccountService> account_service, boost::asio::any_io_executor run_executor,
               ServicePorts service_ports)
    : home(std::move(home_folder)),
      profile(std::move(profile_folder)),
      account(std::move(account_service)),
      executor(std::move(run_executor)),
      ports(std::move(service_ports)),
      turn(executor, 1) {}

}  // namespace zanvel::cloud_coding
