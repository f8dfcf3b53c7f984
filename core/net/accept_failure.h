// What an accept loop does after a failed accept: the failures that leave the listening socket
// usable are tried again (after a pause when descriptors ran out); any other ends the loop.
#pragma once

#include <string_view>

#include <boost/system/error_code.hpp>

namespace zanvel::net {

enum class AcceptFailure { Retry, RetryLater, End };

// A failure that ends the loop, other than a cancel, is logged after `log_prefix`.
AcceptFailure classify_accept_failure(const boost::system::error_code& error, std::string_view log_prefix);

}  // namespace zanvel::net
