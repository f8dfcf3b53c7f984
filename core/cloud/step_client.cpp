#include "core/cloud/step_client.h"

#include <openssl/ssl.h>

#include "core/util/crypto.h"

namespace zanvel::cloud::fetch {
namespace {

ClientBuildError library_error(std::string_view step) {
  const std::string text = util::take_openssl_error();
  if (text.empty()) return {std::string(step)};
  return {std::string(step) + ": " + text};
}

std::expected<void, ClientBuildError> try_tls_setup(const LeafCheck& tls) {
  if (tls.roots().size() == 0) return std::unexpected(ClientBuildError{"no trust anchors"});
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
  if (!context) return std::unexpected(library_error("could not make a TLS client context"));
  if (!tls.apply(context.get())) return std::unexpected(library_error("could not set up the certificate check"));
  return {};
}

}  // namespace

std::expected<StepClient, ClientBuildError> build_step_client(boost::asio::any_io_executor executor,
                                                              std::shared_ptr<const LeafCheck> tls) {
  if (!tls) return std::unexpected(ClientBuildError{"no certificate check"});
  if (auto tried = try_tls_setup(*tls); !tried) return std::unexpected(std::move(tried.error()));
  return StepClient{std::make_unique<http::Client>(std::move(executor)), std::move(tls)};
}

std::expected<StepClient, CloudError> map_client_build_error(std::expected<StepClient, ClientBuildError> built) {
  if (built) return std::move(*built);
  return std::unexpected(CloudError::tls_config(std::move(built.error().text)));
}

}  // namespace zanvel::cloud::fetch
