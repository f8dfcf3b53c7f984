#include "cloud/testing/hermetic_env.h"

#include <pthread.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "cloud/testing/tls_test_server.h"

namespace zanvel::cloud::testing {
namespace {

constexpr int kWorkers = 2;

struct ServerReady {
  std::string base_url;
  std::string key_set_url;
  std::shared_ptr<TlsSlot> tls_slot;
};

// Starts both servers, reports, serves until `shutdown`, then stops every task.
void run_hermetic_servers(TlsServerInputs inputs, std::promise<std::optional<ServerReady>> ready,
                          std::future<void> shutdown) {
  pthread_setname_np(pthread_self(), "zanvel-cloud-selftest");
  boost::asio::io_context io(kWorkers);
  auto work = boost::asio::make_work_guard(io);
  std::string key_set = inputs.keys.key_set;
  auto key_set_url = start_key_set_server(io, std::move(key_set));
  if (!key_set_url) {
    ready.set_value(std::nullopt);
    return;
  }
  auto handle = start_tls_server(io, std::move(inputs));
  if (!handle) {
    ready.set_value(std::nullopt);
    return;
  }
  std::vector<std::thread> workers;
  for (int i = 0; i < kWorkers; ++i) workers.emplace_back([&io] { io.run(); });
  ready.set_value(ServerReady{"https://127.0.0.1:" + std::to_string(handle->port) + "/", *key_set_url, handle->tls_slot});
  shutdown.wait();
  work.reset();
  io.stop();
  for (auto& worker : workers) worker.join();
}

}  // namespace

HermeticEnv::~HermeticEnv() {
  shutdown_.set_value();
  if (server_thread_.joinable()) server_thread_.join();
}

std::unique_ptr<HermeticEnv> start_hermetic_env() {
  auto ca = make_test_ca();
  if (!ca) return nullptr;
  auto server = issue_server_cert(*ca);
  auto keys = attestation_keys();
  if (!server || !keys) return nullptr;
  std::unique_ptr<HermeticEnv> env(new HermeticEnv());
  env->ca = std::move(*ca);
  env->image_digest = std::string(kHermeticImageDigest);
  env->pin = server->pin;
  std::promise<std::optional<ServerReady>> ready;
  auto reported = ready.get_future();
  TlsServerInputs inputs{std::move(*server), env->image_digest, std::move(*keys)};
  env->server_thread_ = std::thread(&run_hermetic_servers, std::move(inputs), std::move(ready), env->shutdown_.get_future());
  auto report = reported.get();
  if (!report) return nullptr;
  env->base_url = std::move(report->base_url);
  env->key_set_url = std::move(report->key_set_url);
  env->tls_slot = std::move(report->tls_slot);
  return env;
}

}  // namespace zanvel::cloud::testing
