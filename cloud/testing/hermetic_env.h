// The hermetic environment of the "sealed" self-test: a fresh test CA and server certificate,
// the HTTPS test server and the key set server running on the thread "zanvel-cloud-selftest"
// (an io_context with two workers), until the environment is dropped. For tests and self-tests.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "cloud/testing/attest_routes.h"
#include "cloud/testing/test_pki.h"

namespace zanvel::cloud::testing {

// The fake released image digest the test server attests.
inline constexpr std::string_view kHermeticImageDigest =
    "sha256:5a17e0c0ffee5a17e0c0ffee5a17e0c0ffee5a17e0c0ffee5a17e0c0ffee5a17";

class HermeticEnv {
 public:
  HermeticEnv(const HermeticEnv&) = delete;
  HermeticEnv& operator=(const HermeticEnv&) = delete;
  // Stops the servers and waits for their thread.
  ~HermeticEnv();

  TestCa ca;
  std::string base_url;     // "https://127.0.0.1:PORT/"
  std::string key_set_url;  // "http://127.0.0.1:PORT/jwks"
  std::shared_ptr<TlsSlot> tls_slot;
  std::string image_digest;
  std::string pin;

 private:
  friend std::unique_ptr<HermeticEnv> start_hermetic_env();
  HermeticEnv() = default;

  std::promise<void> shutdown_;
  std::thread server_thread_;
};

// Blocks until the servers listen; none when anything could not be made or started.
std::unique_ptr<HermeticEnv> start_hermetic_env();

}  // namespace zanvel::cloud::testing
