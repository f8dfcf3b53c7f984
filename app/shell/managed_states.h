// Application-wide states kept by type: each type is registered once (the first registration
// wins) and looked up by type. Safe to call from any thread.
#pragma once

#include <any>
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace zanvel::shell {

class ManagedStates {
 public:
  // Keeps `state` under its type. False, and `state` is not kept, when the type has one already.
  template <class T>
  bool manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    return states_.try_emplace(std::type_index(typeid(T)), std::move(state)).second;
  }

  // The state of type T, or null when none was registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) {
      return nullptr;
    }
    return std::any_cast<std::shared_ptr<T>>(found->second);
  }

  // The state of type T, made by `make` and registered when none exists yet.
  template <class T, class Make>
  std::shared_ptr<T> get_or_manage(Make&& make) {
    std::lock_guard lock(mutex_);
    auto [entry, inserted] = states_.try_emplace(std::type_index(typeid(T)));
    if (inserted) {
      entry->second = std::shared_ptr<T>(make());
    }
    return std::any_cast<std::shared_ptr<T>>(entry->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> states_;
};

}  // namespace zanvel::shell
