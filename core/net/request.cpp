#include "core/net/request.h"

#include <boost/url/encoding_opts.hpp>
#include <boost/url/parse_query.hpp>
#include <boost/url/params_view.hpp>

namespace zanvel::net {

std::optional<std::string> Request::query_value(std::string_view name) const {
  if (!boost::urls::parse_query(query)) return std::nullopt;
  const boost::urls::encoding_opts plus_as_space(true);
  for (const auto& param : boost::urls::params_view(query, plus_as_space)) {
    if (param.key == name) return std::string(param.value);
  }
  return std::nullopt;
}

}  // namespace zanvel::net
