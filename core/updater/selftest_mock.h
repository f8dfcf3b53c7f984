// A minimal release service on 127.0.0.1 for the updater's self-tests: a fixed table of canned
// responses, one request per connection, each response sent in one write. Runs on the executor
// it is started on; stopped when the handle is dropped (a response being written completes).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/url/url.hpp>

#include "core/updater/release_fixture.h"
#include "core/updater/update_error.h"

namespace zanvel::updater::selftest_mock {

struct MockRoute {
  std::string body;
  std::uint16_t status = 200;
  bool chunked = false;
};

using RouteTable = std::unordered_map<std::string, MockRoute>;

// What the server publishes: a release signed with the two keys.
struct ReleaseInput {
  TargetOs os = TargetOs::linux;
  TargetArch arch = TargetArch::x86_64;
  std::string version;
  std::uint64_t build = 0;
  std::string artifact;
  const Ed25519KeyPair* manifest_key = nullptr;
  const Ed25519KeyPair* artifact_key = nullptr;
  ManifestTerms terms;
};

// Changes routes after the table is built; may read the fixture.
using TamperStep = std::function<void(RouteTable&, const SignedReleaseFixture&)>;

class MockServer {
 public:
  struct Listener;
  explicit MockServer(std::shared_ptr<Listener> listener, boost::urls::url base_url)
      : listener_(std::move(listener)), base_url_(std::move(base_url)) {}
  MockServer(MockServer&&) noexcept = default;
  MockServer& operator=(MockServer&&) noexcept = default;
  ~MockServer();

  // "http://127.0.0.1:<port>/".
  const boost::urls::url& base_url() const { return base_url_; }
  // The path of every request so far, in the order they came.
  std::vector<std::string> requested_paths() const;

 private:
  std::shared_ptr<Listener> listener_;
  boost::urls::url base_url_;
};

// The manifest, its signature, the artifact and its signature under the release's paths.
RouteTable release_routes(TargetOs os, const SignedReleaseFixture& fixture);

std::expected<MockServer, UpdateError> start_release_server(boost::asio::any_io_executor executor,
                                                            const ReleaseInput& release,
                                                            const TamperStep& tamper = {});

// Serves `routes` as they are.
std::expected<MockServer, UpdateError> start_route_server(boost::asio::any_io_executor executor, RouteTable routes);

// The bytes one route is answered with: head and body.
std::string response_bytes(const MockRoute& route);

// The path of a request: the second word of its first line, "/" when there is none.
std::string request_path(std::string_view request);

}  // namespace zanvel::updater::selftest_mock
