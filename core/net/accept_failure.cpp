#include "core/net/accept_failure.h"

#include <cerrno>
#include <string>

#include <boost/asio/error.hpp>

#include "core/log/log.h"

namespace zanvel::net {

AcceptFailure classify_accept_failure(const boost::system::error_code& error, std::string_view log_prefix) {
  if (error == boost::asio::error::operation_aborted) return AcceptFailure::End;
  if (error.category() == boost::system::system_category()) {
    switch (error.value()) {
      case EINTR:
      case ECONNABORTED:
        return AcceptFailure::Retry;
      case EMFILE:
      case ENFILE:
        return AcceptFailure::RetryLater;
      default:
        break;
    }
  }
  log::write_line(std::string(log_prefix) + "accept failed (" + error.message() + ")");
  return AcceptFailure::End;
}

}  // namespace zanvel::net
