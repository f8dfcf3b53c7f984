#include "core/plugins/extension_set.h"

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/plugins/lifecycle.h"

namespace zanvel::plugins {
namespace {

boost::asio::thread_pool& pool_of(ExtensionSetOptions& options, std::unique_ptr<boost::asio::thread_pool>& own) {
  if (options.pool != nullptr) return *options.pool;
  own = std::make_unique<boost::asio::thread_pool>(4);
  return *own;
}

}  // namespace

ExtensionSet::ExtensionSet(ExtensionSetOptions options)
    : data_folder_(std::move(options.data_folder)),
      services_(options.services ? std::move(options.services) : std::make_shared<NoHostServices>()),
      clock_(options.clock ? std::move(options.clock) : std::make_shared<MonotonicClock>()),
      runner_(pool_of(options, own_pool_)),
      lifecycle_limit_(options.lifecycle_limit) {}

ExtensionSet::~ExtensionSet() {
  manager::teardown(*this);
  if (!own_pool_) return;
  if (runner_.in_flight() == 0) {
    own_pool_->join();
    return;
  }
  // A library that never returns holds its pool thread; waiting for it would never end, so the
  // pool is left to the process's exit.
  log::write_line(fmt::format("plugins: {} extension requests still running at shutdown", runner_.in_flight()));
  own_pool_->stop();
  own_pool_.release();
}

std::vector<LoadedHandle> ExtensionSet::snapshot() const {
  std::lock_guard lock(mutex_);
  return loaded_;
}

void ExtensionSet::replace_loaded(std::vector<LoadedHandle> loaded) {
  std::vector<LoadedHandle> previous;
  {
    std::lock_guard lock(mutex_);
    previous = std::exchange(loaded_, std::move(loaded));
  }
}

std::vector<LoadedHandle> ExtensionSet::take_loaded() {
  std::lock_guard lock(mutex_);
  return std::exchange(loaded_, {});
}

std::map<std::string, std::string> ExtensionSet::problems() const {
  std::lock_guard lock(mutex_);
  return problems_;
}

void ExtensionSet::replace_problems(std::map<std::string, std::string> problems) {
  std::lock_guard lock(mutex_);
  problems_ = std::move(problems);
}

}  // namespace zanvel::plugins
