#include "app/startup/links.h"

#include <fmt/format.h>

#include "app/chat_window/chat_window.h"
#include "core/log/log.h"
#include "core/util/text.h"

namespace zanvel::app {

const LinkHandlers::Handler* LinkHandlers::find(std::string_view kind) const {
  auto found = handlers_.find(kind);
  return found == handlers_.end() ? nullptr : &found->second;
}

std::string link_kind(std::string_view url) {
  constexpr std::string_view prefix = "zanvel:";
  url = util::trim_whitespace(url);
  if (url.size() < prefix.size() || util::ascii_lower(url.substr(0, prefix.size())) != prefix) {
    return {};
  }
  std::string_view rest = url.substr(prefix.size());
  while (rest.starts_with('/')) {
    rest.remove_prefix(1);
  }
  std::size_t end = rest.find_first_of("/?#");
  return util::ascii_lower(rest.substr(0, end));
}

std::vector<std::string> zanvel_links(const std::vector<std::string>& args) {
  std::vector<std::string> links;
  for (const std::string& arg : args) {
    if (!link_kind(arg).empty()) {
      links.push_back(arg);
    }
  }
  return links;
}

void handle_opened_urls(shell::Shell& shell, const std::vector<std::string>& urls) {
  auto handlers = shell.states().get<LinkHandlers>();
  for (const std::string& url : zanvel_links(urls)) {
    std::string kind = link_kind(url);
    const LinkHandlers::Handler* handler = handlers ? handlers->find(kind) : nullptr;
    if (handler == nullptr) {
      log::write_line(fmt::format("links: no handler for '{}' links", kind));
      continue;
    }
    (*handler)(shell, url);
  }
}

void on_second_instance(shell::Shell& shell, const shell::SecondStart& start) {
  std::vector<std::string> links = zanvel_links(start.args);
  log::write_line(fmt::format("links: received {} arg(s) from second instance ({} zanvel link(s))",
                              start.args.size(), links.size()));
  if (!links.empty()) {
    handle_opened_urls(shell, links);
    return;
  }
  auto onboarding = shell.states().get<OnboardingBusyCheck>();
  if (onboarding && onboarding->busy && onboarding->busy(shell)) {
    return;
  }
  chat_window::open_async(shell);
}

}  // namespace zanvel::app
