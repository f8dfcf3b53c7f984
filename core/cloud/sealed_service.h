// One attested own-cloud service: its base address, the optional address of its signed list of
// released digests, and the image digests accepted without that list. A plain value.
#pragma once

#include <optional>
#include <set>
#include <string>

#include <boost/url/url.hpp>

namespace zanvel::cloud {

struct SealedService {
  boost::urls::url base;
  std::optional<boost::urls::url> list;
  std::set<std::string> digests;
};

// The host text of a URL: the host as written, IPv6 brackets removed, ASCII lower-cased; none
// without a host. Ports never count.
std::optional<std::string> host_key(const boost::urls::url_view_base& url);
// The same form of a bare host name.
std::string host_text(std::string_view host);

}  // namespace zanvel::cloud
