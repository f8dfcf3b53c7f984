// The bytes of a captured picture. They live on the heap, or in memory lent by the platform
// (such as the shared segment a capture was read into), which goes back to its lender when the
// bytes are dropped. Either way they read and write like a byte vector; a copy, or growth past
// the lent size, moves to the heap. New bytes are left unset: captures overwrite every one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace zanvel::desktop {

class PixelBytes {
 public:
  using value_type = std::uint8_t;
  using size_type = std::size_t;
  using iterator = std::uint8_t*;
  using const_iterator = const std::uint8_t*;

  PixelBytes() = default;
  explicit PixelBytes(std::size_t size);
  PixelBytes(std::size_t size, std::uint8_t value);
  PixelBytes(std::initializer_list<std::uint8_t> values);
  // `size` bytes at `data`, lent until the bytes are dropped; then `give_back` runs, once.
  static PixelBytes lent(std::uint8_t* data, std::size_t size, std::function<void()> give_back);

  PixelBytes(const PixelBytes& other);
  PixelBytes& operator=(const PixelBytes& other);
  PixelBytes(PixelBytes&& other) noexcept;
  PixelBytes& operator=(PixelBytes&& other) noexcept;
  ~PixelBytes();

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  bool is_lent() const { return static_cast<bool>(give_back_); }
  std::uint8_t& operator[](std::size_t i) { return data_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return data_[i]; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }

  // Keeps the first bytes; the added ones are unset.
  void resize(std::size_t size);
  void assign(std::size_t size, std::uint8_t value);

  friend bool operator==(const PixelBytes& a, const PixelBytes& b);

 private:
  void give_back();
  // Heap storage of `capacity` bytes holding the first `keep` bytes of the current ones.
  void move_to_heap(std::size_t capacity, std::size_t keep);

  std::unique_ptr<std::uint8_t[]> heap_;
  std::function<void()> give_back_;
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace zanvel::desktop
