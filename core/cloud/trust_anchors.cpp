#include "core/cloud/trust_anchors.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "core/util/read_file.h"

namespace zanvel::cloud {
namespace {

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

std::expected<TrustAnchors, CloudError> TrustAnchors::from_pem(std::string_view pem) {
  std::shared_ptr<X509_STORE> store(X509_STORE_new(), X509_STORE_free);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!store || !bio) return std::unexpected(CloudError::tls_config("out of memory"));
  std::size_t count = 0;
  while (X509* certificate = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store.get(), certificate) == 1) ++count;
    X509_free(certificate);
  }
  if (count == 0) return std::unexpected(CloudError::tls_config("no trust anchors"));
  return TrustAnchors(std::move(store), count);
}

std::expected<TrustAnchors, CloudError> TrustAnchors::system() {
  auto bundle = util::read_whole_file(kSystemBundle);
  if (!bundle) return std::unexpected(CloudError::tls_config(bundle.error().message));
  return from_pem(*bundle);
}

bool TrustAnchors::install(void* ssl_ctx) const {
  if (!store_ || X509_STORE_up_ref(store_.get()) != 1) return false;
  SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(ssl_ctx), store_.get());
  return true;
}

}  // namespace zanvel::cloud
