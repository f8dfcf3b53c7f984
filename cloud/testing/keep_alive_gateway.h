// A TLS gateway stand-in on 127.0.0.1 that keeps its connections open, as a real gateway does:
// attestation requests are answered by the test router (then that connection closes), "/v1/hold"
// is read and never answered, "/v1/partial" gets its head and half of its body and no more,
// "/v1/pieces" gets pieces_body() one line a write, and any other request is read whole and
// answered {} on the same connection (these last two count as service requests). Identity, binding and
// refusal come from the TlsSlot at each accept. The servers run on a thread of their own until
// the gateway is dropped. For tests and benchmarks.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "cloud/testing/attest_routes.h"
#include "cloud/testing/test_pki.h"

namespace zanvel::cloud::testing {

class KeepAliveGateway {
 public:
  // A fresh CA and server certificate; the server attests `image_digest`.
  static std::expected<std::unique_ptr<KeepAliveGateway>, std::string> start(std::string image_digest);
  KeepAliveGateway(const KeepAliveGateway&) = delete;
  KeepAliveGateway& operator=(const KeepAliveGateway&) = delete;
  ~KeepAliveGateway();

  // The body of "/v1/pieces": kPieceLines numbered lines.
  static constexpr int kPieceLines = 64;
  static std::string pieces_body();

  // Completed TLS handshakes, attestation connections included.
  std::uint64_t handshakes() const;
  // "/v1/hold" and "/v1/partial" requests read so far.
  std::uint64_t held() const;
  // Closes every open connection; the next request has to connect anew.
  void drop_connections();
  // New connections present a fresh certificate of the same CA, and attestations bind it.
  std::expected<void, std::string> rotate_certificate();

  TestCa ca;
  std::string base_url;     // "https://127.0.0.1:PORT/"
  std::string key_set_url;  // "http://127.0.0.1:PORT/jwks"
  std::shared_ptr<TlsSlot> tls_slot;

  // What the server's connections share with the gateway.
  struct Shared;

 private:
  KeepAliveGateway() = default;

  boost::asio::io_context io_{1};
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace zanvel::cloud::testing
