// Test support: a folder's whole tree as text, to show that a step changed nothing in it.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <fmt/format.h>

#include "core/util/read_file.h"

namespace zanvel::installer::testing {

// Every entry under `root` by its relative path: a link as "-> " and its target (never followed),
// a folder as "/", a file as its content, a long one as its size and hash.
inline std::map<std::string, std::string> tree_of(const std::filesystem::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    if (entry.is_symlink()) {
      tree[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      tree[name] = "/";
    } else {
      const std::string text = util::read_whole_file(entry.path()).value_or("?");
      tree[name] = text.size() <= 200 ? text : fmt::format("{} bytes, hash {}", text.size(), std::hash<std::string>{}(text));
    }
  }
  return tree;
}

}  // namespace zanvel::installer::testing
