// The HTTP client each attestation step opens for itself, built together with the TLS setup its
// requests carry. The build is a real step: the setup is tried on a fresh OpenSSL client context
// first, so a client whose TLS cannot be made is refused before any request goes out.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/any_io_executor.hpp>

#include "core/cloud/cloud_error.h"
#include "core/cloud/verifiers.h"
#include "core/http/client.h"

namespace zanvel::cloud::fetch {

// Why a step client could not be built; `text` is what it displays.
struct ClientBuildError {
  std::string text;
};

// A built step client and the verifier every request through it carries.
struct StepClient {
  std::unique_ptr<http::Client> client;
  std::shared_ptr<const LeafCheck> tls;
};

// Fails with "no trust anchors" when the verifier has none, or with the TLS library's text when
// an OpenSSL client context cannot be made or does not take the verifier.
std::expected<StepClient, ClientBuildError> build_step_client(boost::asio::any_io_executor executor,
                                                              std::shared_ptr<const LeafCheck> tls);

// The built client unchanged, or TlsConfig with the builder error's text.
std::expected<StepClient, CloudError> map_client_build_error(std::expected<StepClient, ClientBuildError> built);

}  // namespace zanvel::cloud::fetch
