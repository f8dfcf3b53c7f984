#include "app/dashboard/connections_page.h"
#include "core/calendar/gate.h"
#include "core/calendar/sign_in.h"

namespace zanvel::dashboard {

boost::asio::awaitable<commands::CommandResult> connect_calendar(std::shared_ptr<DashboardState> dash,
                                                                 std::optional<std::string> domain) {
  if (!dash->services || !dash->services->calendar) co_return std::unexpected(std::string("The calendar is not available"));
  const nlohmann::json answer =
      co_await calendar::oauth::connect_account(*dash->services->calendar, std::nullopt, std::move(domain));
  if (answer.is_object()) {
    if (auto error = answer.find("error"); error != answer.end() && error->is_string()) {
      co_return nlohmann::ordered_json(error->get<std::string>());
    }
  }
  co_return nullptr;
}

boost::asio::awaitable<commands::CommandResult> disconnect_calendar(std::shared_ptr<DashboardState> dash,
                                                                    std::string email) {
  if (dash->services && dash->services->calendar) {
    // A failed secret write leaves the account in the store, and so in the rows of the reply.
    (void)co_await calendar::gate::disconnect(*dash->services->calendar, std::move(email));
  }
  co_return co_await connections_view(std::move(dash));
}

}  // namespace zanvel::dashboard
