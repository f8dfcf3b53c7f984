// The one long-lived sealed cloud client: the sealed services, their trust anchors, the pin state
// and HTTP clients whose TLS check lets a sealed host through only with an attested key. A
// whole-body request runs on the thread that awaits it when the process's one caller-thread
// request is free (no hand-over between threads, connections kept open). Other requests run on
// one thread of the process ("zanvel-sealed") with an io_context of its own, where a handshake
// waiting for a re-attestation blocks only that thread. A stream is read through a client of its
// reader's own execution context, so that each piece reaches the reader without a hand-over
// between threads. Its handshakes never wait there: a sealed key that is not pinned is refused
// before the request is sent, and the stream then opens on the sealed thread, which re-attests;
// a sealed host with no pin yet goes to the sealed thread at once. The re-attestation runs on a
// short-lived thread with a 2 MiB stack and its own io_context. The sealed thread lasts as long
// as the process; a request or stream that outlives its client still ends (with Cancelled), and
// one whose caller's runtime ends first is dropped with that runtime.
// Other hosts get the standard check alone.
//
// Safe to call from any thread; the awaitables resume on the caller's executor.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/url/url.hpp>

#include "core/cloud/attest_service.h"
#include "core/cloud/cloud_error.h"
#include "core/cloud/context_clients.h"
#include "core/cloud/pin_state.h"
#include "core/cloud/sealed_service.h"
#include "core/cloud/sealed_thread.h"
#include "core/cloud/trust_anchors.h"
#include "core/cloud/verifiers.h"
#include "core/http/caller_thread_sender.h"
#include "core/http/client.h"

namespace zanvel::cloud {

class SealedClient {
 public:
  // Nothing touches the disk or the network here.
  static std::expected<std::shared_ptr<SealedClient>, CloudError> create(std::vector<SealedService> services,
                                                                         std::optional<boost::urls::url> key_set_address,
                                                                         TrustAnchors roots);
  SealedClient(const SealedClient&) = delete;
  SealedClient& operator=(const SealedClient&) = delete;

  asio::awaitable<std::expected<http::Response, http::HttpError>> send(http::Request request) const;
  // Completes once the status line and header fields are in.
  asio::awaitable<std::expected<http::ResponseStream, http::HttpError>> stream(http::Request request) const;

  const std::vector<SealedService>& services() const { return context_->services; }
  const std::optional<boost::urls::url>& key_set_address() const { return key_set_address_; }
  const TrustAnchors& roots() const { return roots_; }
  PinState& pin_state() const { return *context_->state; }

 private:
  SealedClient(std::shared_ptr<PinContext> context, std::optional<boost::urls::url> key_set_address, TrustAnchors roots);
  http::Request pinned(http::Request request) const;
  // Checked by a verifier of its own that never waits for an attestation, noting in `need` a key
  // that wanted one.
  http::Request pinned_without_waiting(http::Request request, const std::string& host,
                                       const std::shared_ptr<AttestationNeed>& need) const;
  // Whether `url` is https to a sealed host, whose handshake may meet a key that is not pinned.
  bool is_sealed_https(const std::string& url, const std::string& host) const;

  std::shared_ptr<const PinContext> context_;
  std::optional<boost::urls::url> key_set_address_;
  TrustAnchors roots_;
  PinVerifiers verifiers_;
  http::Client http_;
  http::CallerThreadSender direct_;
  ContextClients readers_;
};

// Attests the sealed service behind `target` (same scheme and host; ports not compared) on the
// caller's executor, records the outcome and pins the attested key.
asio::awaitable<std::expected<AttestedServer, CloudError>> fetch_sealed_copy(const SealedClient& client,
                                                                            const boost::urls::url_view_base& target);

// Attests `service` on a new 2 MiB thread with its own io_context, records the outcome, and
// gives the attested key hash, or none. Blocks the calling thread until it ends.
std::optional<std::string> reattest_on_thread(const SealedService& service,
                                              const std::optional<boost::urls::url>& key_set_address,
                                              const TrustAnchors& roots, PinState& state);

}  // namespace zanvel::cloud
