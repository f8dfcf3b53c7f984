#include "core/provider/http_glue.h"

#include <exception>

#include "core/http/client.h"

namespace zanvel::provider::http_glue {

std::expected<std::shared_ptr<::zanvel::http::Client>, std::string> build_tls_client(boost::asio::any_io_executor executor) {
  if (!executor) return std::unexpected(std::string("Could not configure HTTP client: no executor"));
  try {
    return std::make_shared<::zanvel::http::Client>(std::move(executor));
  } catch (const std::exception& error) {
    return std::unexpected("Could not configure HTTP client: " + std::string(error.what()));
  }
}

}  // namespace zanvel::provider::http_glue
