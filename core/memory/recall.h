// The recalled-memory section that a conversation puts into its prompt each turn: the best new
// matches, up to two notes they link to, and now and then a surprise two links away. Blocks on
// the store's lock while it copies the notes; the seen set belongs to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "core/memory/store.h"

namespace zanvel::memory::recall {

// A 32-bit random number; the system's random source in production, fixed in tests.
using RandomSource = std::function<std::uint32_t()>;

// `surprise`: yes, no, or none for one time in five.
std::string recalled_memory_block(MemoryStore& store, std::string_view text, std::set<std::string>& seen,
                                  std::size_t count, std::optional<bool> surprise);

// The same with the random numbers drawn from `random`.
std::string recalled_memory_block(MemoryStore& store, std::string_view text, std::set<std::string>& seen,
                                  std::size_t count, std::optional<bool> surprise, const RandomSource& random);

}  // namespace zanvel::memory::recall
