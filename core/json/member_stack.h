// The members of the objects being read, on one stack shared by every level: an object's members
// sit from its base to the top until its "}" takes them. Duplicate keys are found by a pairwise
// scan while an object is small, through a hash index of its keys once it grows. `Member` has a
// `key` that compares with std::string_view and a `value`. One reading at a time; not thread-safe.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zanvel::json {

inline constexpr std::size_t kNoMember = static_cast<std::size_t>(-1);

// Positions of an object's members on the stack, hashed by key.
template <class Member>
class KeyIndex {
 public:
  void rebuild(const std::vector<Member>& members, std::size_t base) {
    slots_.assign(64, 0);
    count_ = 0;
    for (std::size_t i = base; i < members.size(); ++i) insert(members, base, i);
  }

  std::size_t find(const std::vector<Member>& members, std::size_t base, std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hash(key) & mask; slots_[slot] != 0; slot = (slot + 1) & mask) {
      const std::size_t index = base + slots_[slot] - 1;
      if (members[index].key == key) return index;
    }
    return kNoMember;
  }

  void insert(const std::vector<Member>& members, std::size_t base, std::size_t index) {
    if ((count_ + 1) * 2 > slots_.size()) {
      std::vector<std::size_t> old(slots_.size() * 2, 0);
      old.swap(slots_);
      count_ = 0;
      for (const std::size_t entry : old) {
        if (entry != 0) place(members[base + entry - 1].key, entry);
      }
    }
    place(members[index].key, index - base + 1);
  }

 private:
  static std::size_t hash(std::string_view key) { return std::hash<std::string_view>{}(key); }

  void place(std::string_view key, std::size_t entry) {
    const std::size_t mask = slots_.size() - 1;
    std::size_t slot = hash(key) & mask;
    while (slots_[slot] != 0) slot = (slot + 1) & mask;
    slots_[slot] = entry;
    ++count_;
  }

  std::vector<std::size_t> slots_;
  std::size_t count_ = 0;
};

template <class Member>
class MemberStack {
 public:
  // One object's share of the stack.
  struct Object {
    std::size_t base = 0;
    bool indexed = false;
    KeyIndex<Member> index;
  };

  Object open() const {
    Object object;
    object.base = members_.size();
    return object;
  }

  // Position of the object's member called `key`, or kNoMember.
  std::size_t find(const Object& object, std::string_view key) const {
    if (object.indexed) return object.index.find(members_, object.base, key);
    const Member* const first = members_.data();
    for (const Member* member = first + object.base; member != first + members_.size(); ++member) {
      if (member->key == key) return static_cast<std::size_t>(member - first);
    }
    return kNoMember;
  }

  // Pushes a new member of the object (the top object), made from `args`.
  template <class... Args>
  void add(Object& object, Args&&... args) {
    members_.emplace_back(std::forward<Args>(args)...);
    const std::size_t position = members_.size() - 1;
    if (object.indexed) {
      object.index.insert(members_, object.base, position);
    } else if (members_.size() - object.base > kScanLimit) {
      object.index.rebuild(members_, object.base);
      object.indexed = true;
    }
  }

  Member& at(std::size_t position) { return members_[position]; }

  // The object's members in written order; valid until the next change of the stack.
  std::span<Member> members_of(const Object& object) {
    return {members_.data() + object.base, members_.size() - object.base};
  }

  // Takes the object's members off the stack.
  void close(const Object& object) { members_.resize(object.base); }

 private:
  static constexpr std::size_t kScanLimit = 16;

  std::vector<Member> members_;
};

}  // namespace zanvel::json
