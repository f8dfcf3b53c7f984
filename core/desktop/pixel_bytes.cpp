#include "core/desktop/pixel_bytes.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zanvel::desktop {

PixelBytes::PixelBytes(std::size_t size)
    : heap_(std::make_unique_for_overwrite<std::uint8_t[]>(size)),
      data_(heap_.get()),
      size_(size),
      capacity_(size) {}

PixelBytes::PixelBytes(std::size_t size, std::uint8_t value) : PixelBytes(size) {
  std::memset(data_, value, size);
}

PixelBytes::PixelBytes(std::initializer_list<std::uint8_t> values) : PixelBytes(values.size()) {
  std::copy(values.begin(), values.end(), data_);
}

PixelBytes PixelBytes::lent(std::uint8_t* data, std::size_t size, std::function<void()> give_back) {
  PixelBytes bytes;
  bytes.give_back_ = std::move(give_back);
  bytes.data_ = data;
  bytes.size_ = size;
  bytes.capacity_ = size;
  return bytes;
}

PixelBytes::PixelBytes(const PixelBytes& other) : PixelBytes(other.size_) {
  if (size_ != 0) std::memcpy(data_, other.data_, size_);
}

PixelBytes& PixelBytes::operator=(const PixelBytes& other) {
  if (this != &other) *this = PixelBytes(other);
  return *this;
}

PixelBytes::PixelBytes(PixelBytes&& other) noexcept
    : heap_(std::move(other.heap_)),
      give_back_(std::exchange(other.give_back_, nullptr)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PixelBytes& PixelBytes::operator=(PixelBytes&& other) noexcept {
  if (this == &other) return *this;
  give_back();
  heap_ = std::move(other.heap_);
  give_back_ = std::exchange(other.give_back_, nullptr);
  data_ = std::exchange(other.data_, nullptr);
  size_ = std::exchange(other.size_, 0);
  capacity_ = std::exchange(other.capacity_, 0);
  return *this;
}

PixelBytes::~PixelBytes() { give_back(); }

void PixelBytes::give_back() {
  if (!give_back_) return;
  auto lender = std::exchange(give_back_, nullptr);
  lender();
}

void PixelBytes::move_to_heap(std::size_t capacity, std::size_t keep) {
  auto heap = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
  if (keep != 0) std::memcpy(heap.get(), data_, keep);
  give_back();
  heap_ = std::move(heap);
  data_ = heap_.get();
  capacity_ = capacity;
}

void PixelBytes::resize(std::size_t size) {
  if (size > capacity_) move_to_heap(size, size_);
  size_ = size;
}

void PixelBytes::assign(std::size_t size, std::uint8_t value) {
  if (size > capacity_) move_to_heap(size, 0);
  size_ = size;
  if (size != 0) std::memset(data_, value, size);
}

bool operator==(const PixelBytes& a, const PixelBytes& b) {
  return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data_, b.data_, a.size_) == 0);
}

}  // namespace zanvel::desktop
