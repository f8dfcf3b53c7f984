// The one long-lived sealed cloud client: the sealed services, their trust anchors, the pin state
// and an HTTP client whose TLS check lets a sealed host through only with an attested key. A
// whole-body request runs on the thread that awaits it when the process's one caller-thread
// request is free (no hand-over between threads, connections kept open). Other requests and all
// streams run on one thread of the process ("zanvel-sealed") with an io_context of its own:
// libcurl's socket work then stays on that thread instead of moving between the shared runtime's
// workers, and a handshake waiting for a re-attestation blocks only that thread. The
// re-attestation runs on a short-lived thread with a 2 MiB stack and its own io_context. The
// thread lasts as long as the process, so a request or stream that outlives its client still
// ends (with Cancelled). Other hosts get the standard check alone.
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
#include "core/cloud/pin_state.h"
#include "core/cloud/sealed_service.h"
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

  std::shared_ptr<const PinContext> context_;
  std::optional<boost::urls::url> key_set_address_;
  TrustAnchors roots_;
  PinVerifiers verifiers_;
  http::Client http_;
  http::CallerThreadSender direct_;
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
