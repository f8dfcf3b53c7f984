// An allocator whose value-less construction leaves trivial elements uninitialised, so that
// resizing a buffer that is about to be overwritten costs no zeroing pass.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace zanvel::util {

template <class T, class Base = std::allocator<T>>
class DefaultInitAllocator : public Base {
  using Traits = std::allocator_traits<Base>;

 public:
  template <class U>
  struct rebind {
    using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
  };

  using Base::Base;

  template <class U>
  void construct(U* at) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(at)) U;
  }
  template <class U, class... Args>
  void construct(U* at, Args&&... args) {
    Traits::construct(static_cast<Base&>(*this), at, std::forward<Args>(args)...);
  }
};

}  // namespace zanvel::util
