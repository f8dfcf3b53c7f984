#include "core/cloud/sealed_service.h"

#include "core/util/text.h"

namespace zanvel::cloud {

std::string host_text(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return util::ascii_lower(host);
}

std::optional<std::string> host_key(const boost::urls::url_view_base& url) {
  if (!url.has_authority() || url.encoded_host().empty()) return std::nullopt;
  return host_text(url.encoded_host());
}

}  // namespace zanvel::cloud
