#include "core/cloud/context_clients.h"

#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/execution_context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/strand.hpp>

namespace zanvel::cloud {

namespace asio = boost::asio;

struct ContextClients::Registry {
  std::mutex mutex;
  std::vector<std::pair<const asio::execution_context*, std::shared_ptr<http::Client>>> clients;

  // Takes the context's client out; the caller frees it once the lock is released.
  std::shared_ptr<http::Client> take(const asio::execution_context* context) {
    std::lock_guard lock(mutex);
    for (auto entry = clients.begin(); entry != clients.end(); ++entry) {
      if (entry->first != context) continue;
      std::shared_ptr<http::Client> client = std::move(entry->second);
      clients.erase(entry);
      return client;
    }
    return nullptr;
  }
};

namespace {

// Tells the registries that made a client on a context when that context shuts down, so that no
// client outlives the context its driver runs on (nor stands for a later context at the same
// address).
class ContextEnd final : public asio::execution_context::service {
 public:
  static inline asio::execution_context::id id;

  explicit ContextEnd(asio::execution_context& context) : asio::execution_context::service(context) {}

  void watch(const std::shared_ptr<ContextClients::Registry>& registry) {
    std::lock_guard lock(mutex_);
    std::erase_if(registries_, [](const std::weak_ptr<ContextClients::Registry>& entry) { return entry.expired(); });
    registries_.push_back(registry);
  }

 private:
  void shutdown() override {
    std::vector<std::weak_ptr<ContextClients::Registry>> registries;
    {
      std::lock_guard lock(mutex_);
      registries.swap(registries_);
    }
    for (const auto& entry : registries) {
      if (const auto registry = entry.lock()) registry->take(&context());
    }
  }

  std::mutex mutex_;
  std::vector<std::weak_ptr<ContextClients::Registry>> registries_;
};

// The executor under a caller's strand, holding no work: a client kept for the context's life
// must neither run its driver through one caller's strand nor keep the context from running out
// of work.
asio::any_io_executor context_executor(const asio::any_io_executor& executor) {
  asio::any_io_executor inner = executor;
  if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>()) {
    inner = strand->get_inner_executor();
  } else if (const auto* io_strand = executor.target<asio::strand<asio::io_context::executor_type>>()) {
    inner = io_strand->get_inner_executor();
  }
  return asio::prefer(inner, asio::execution::outstanding_work.untracked);
}

}  // namespace

ContextClients::ContextClients() : registry_(std::make_shared<Registry>()) {}

ContextClients::~ContextClients() {
  std::vector<std::pair<const asio::execution_context*, std::shared_ptr<http::Client>>> clients;
  {
    std::lock_guard lock(registry_->mutex);
    clients.swap(registry_->clients);
  }
}

std::shared_ptr<http::Client> ContextClients::for_executor(const asio::any_io_executor& executor) const {
  asio::execution_context& context = asio::query(executor, asio::execution::context);
  std::lock_guard lock(registry_->mutex);
  for (const auto& [known, client] : registry_->clients) {
    if (known == &context) return client;
  }
  // Watched before the client is made: the context then shuts its drivers down before this
  // service lets the client go.
  asio::use_service<ContextEnd>(context).watch(registry_);
  auto client = std::make_shared<http::Client>(context_executor(executor));
  registry_->clients.emplace_back(&context, client);
  return client;
}

}  // namespace zanvel::cloud
