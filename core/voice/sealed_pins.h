// The TLS check of the live voice socket to a sealed service: the sealed client's trust anchors,
// then the end-entity key against the attested pin of the host the socket connects to, through
// a pin verifier over the sealed client's own pin state (the same pins, the same
// re-attestation when the key is not pinned, which blocks the handshake's thread). A host that is
// none of the sealed services is refused. Safe from any thread.
#pragma once

#include <expected>
#include <memory>

#include <boost/asio/ssl/context.hpp>

#include "core/account/account_service.h"
#include "core/voice/tls_config.h"

namespace zanvel::voice::tls {

// The live socket's client configuration (client_config) with that check installed; it keeps
// `service` alive.
std::expected<std::shared_ptr<boost::asio::ssl::context>, TlsConfigError> sealed_client_config(
    std::shared_ptr<account::AccountService> service);

}  // namespace zanvel::voice::tls
