#include "core/runtime/detail/pending_op.h"

#include "core/runtime/clock.h"

namespace zanvel::runtime::detail {

asio::execution_context::id OpRegistry::id;

void OpBase::leave_registry() {
  if (!registry_) {
    return;
  }
  std::lock_guard lock(registry_->mutex);
  if (registered_) {
    registry_->ops.erase(registry_entry_);
    registered_ = false;
  }
}

OpRegistry::OpRegistry(asio::execution_context& context)
    : asio::execution_context::service(context), core_(std::make_shared<RegistryCore>()) {}

void OpRegistry::add(const std::shared_ptr<OpBase>& op) {
  std::lock_guard lock(core_->mutex);
  op->registry_ = core_;
  op->registry_entry_ = core_->ops.insert(core_->ops.end(), op);
  op->registered_ = true;
}

void OpRegistry::shutdown() {
  std::vector<std::shared_ptr<OpBase>> dropped;
  {
    std::lock_guard lock(core_->mutex);
    // An entry whose operation is being destroyed right now stays: its destructor removes it.
    for (auto entry = core_->ops.begin(); entry != core_->ops.end();) {
      auto op = entry->lock();
      if (!op) {
        ++entry;
        continue;
      }
      op->registered_ = false;
      entry = core_->ops.erase(entry);
      if (op->claim()) {
        dropped.push_back(std::move(op));
      }
    }
  }
  // Dropping a handler may destroy a coroutine frame whose locals wake other waiters, so this
  // runs without the registry lock.
  for (auto& op : dropped) {
    op->abandon();
  }
  // An operation the clock claimed before the loop above is finished by the clock's thread: its
  // handler must reach this context before the context goes away.
  wait_for_firing();
}

}  // namespace zanvel::runtime::detail
