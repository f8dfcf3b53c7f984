#include "core/calendar/context.h"

#include "core/calendar/browser.h"
#include "core/calendar/change.h"
#include "core/calendar/create.h"
#include "core/calendar/event_time.h"
#include "core/files/unicode_text.h"

namespace zanvel::calendar {
namespace {

constexpr std::string_view kNoOpener = "Browser opener is not wired in this environment.";

}  // namespace

nlohmann::json CalendarContext::open_day(const nlohmann::json& args) { return browser::open_day(*this, args); }

boost::asio::awaitable<nlohmann::json> CalendarContext::create_event(nlohmann::json args) {
  co_return co_await ops_create::call(*this, std::move(args));
}

boost::asio::awaitable<nlohmann::json> CalendarContext::mutate(std::string tool, nlohmann::json args) {
  co_return co_await ops_create::dispatch(*this, std::move(tool), std::move(args));
}

proactive::time::Zone zone_of(CalendarContext& context) {
  const std::lock_guard lock(context.mutex);
  return context.time_zone ? context.time_zone : event::utc();
}

std::shared_ptr<CalendarContext> make_context(std::shared_ptr<secrets::SecretStore> secrets,
                                              std::shared_ptr<agent::CalendarTimeCell> last_user_turn,
                                              std::shared_ptr<connections::LinkOpener> browser) {
  auto context = std::make_shared<CalendarContext>();
  context->secrets = std::move(secrets);
  context->last_user_turn = std::move(last_user_turn);
  context->browser = std::move(browser);
  context->time_zone = proactive::time::local_zone();
  return context;
}

std::string secret_name(std::string_view prefix, std::string_view suffix) {
  std::string name(prefix);
  name += ':';
  name += suffix;
  return name;
}

std::string domain_of(std::string_view account) {
  const auto at = account.rfind('@');
  if (at == std::string_view::npos) return {};
  return files::to_lower(account.substr(at + 1));
}

std::expected<void, std::string> open_link(CalendarContext& context, const std::string& link) {
  if (!context.browser) return std::unexpected(std::string(kNoOpener));
  auto opened = context.browser->open(link);
  if (!opened) return std::unexpected(opened.error());
  if (*opened != 0) return std::unexpected("the link handler exited with " + std::to_string(*opened));
  return {};
}

}  // namespace zanvel::calendar
