// The root certificates a sealed client trusts: Debian's ca-certificates bundle in the desktop
// app, a test authority in the tests. Immutable once built; shared between threads.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "core/cloud/cloud_error.h"

typedef struct x509_store_st X509_STORE;

namespace zanvel::cloud {

class TrustAnchors {
 public:
  // No anchors: a client over them cannot be built.
  TrustAnchors() = default;
  // Every certificate of a PEM bundle; TlsConfig when it holds none.
  static std::expected<TrustAnchors, CloudError> from_pem(std::string_view pem);
  // /etc/ssl/certs/ca-certificates.crt.
  static std::expected<TrustAnchors, CloudError> system();

  std::size_t size() const { return count_; }
  // Makes `ssl_ctx` verify against these anchors alone.
  bool install(void* ssl_ctx) const;

 private:
  TrustAnchors(std::shared_ptr<X509_STORE> store, std::size_t count) : store_(std::move(store)), count_(count) {}
  std::shared_ptr<X509_STORE> store_;
  std::size_t count_ = 0;
};

}  // namespace zanvel::cloud
