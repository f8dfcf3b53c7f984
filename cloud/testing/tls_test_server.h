// The hermetic test servers on 127.0.0.1: the HTTPS test server, whose TLS identity comes from
// the TlsSlot at each accept and whose answers come from route_request, and the plain HTTP key
// set server that answers every request with the attestation key set. Each connection reads up
// to its first line end (at most a few KiB, with a read time-out), answers once and closes.
// For tests and self-tests only. The servers' tasks run on the io_context they were started on.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>

#include "cloud/testing/attest_routes.h"

namespace zanvel::cloud::testing {

// A TLS 1.2/1.3 server configuration with `certificate` (DER) alone as its chain and `private_key`
// (PKCS#8 DER); no client authentication, no ALPN.
std::expected<std::shared_ptr<boost::asio::ssl::context>, std::string> tls_server_config(const std::string& certificate,
                                                                                         const std::string& private_key);

struct TlsServerInputs {
  ServerCert server;
  std::string image_digest;
  AttestationKeys keys;
};

// The port of the HTTPS test server and its slot.
struct TlsServerHandle {
  std::uint16_t port = 0;
  std::shared_ptr<TlsSlot> tls_slot;
};

// A listening acceptor on 127.0.0.1 and a free port.
std::expected<boost::asio::ip::tcp::acceptor, std::string> bind_loopback(boost::asio::io_context& io);

// Binds 127.0.0.1:0 and starts accepting on `io`.
std::expected<TlsServerHandle, std::string> start_tls_server(boost::asio::io_context& io, TlsServerInputs inputs);

// Binds 127.0.0.1:0, starts answering `key_set` on `io`, and gives "http://127.0.0.1:PORT/jwks".
std::expected<std::string, std::string> start_key_set_server(boost::asio::io_context& io, std::string key_set);

}  // namespace zanvel::cloud::testing
