// The one HTTPS client that every model back-end of a provider store shares. Safe from any thread.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

namespace zanvel::http {
class Client;
}

namespace zanvel::provider::http_glue {

// The shared client on `executor`: the system's trusted roots, no client-wide time-out (each
// back-end sets its own per request). Failure: "Could not configure HTTP client: " + the error.
std::expected<std::shared_ptr<::zanvel::http::Client>, std::string> build_tls_client(boost::asio::any_io_executor executor);

}  // namespace zanvel::provider::http_glue
