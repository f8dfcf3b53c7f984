// The paths of the build a test or bench program belongs to (its source and build folders, the
// programs it runs), read from "<program>.paths", which the build writes beside the program as
// NAME=VALUE lines. They are kept out of the compiled code so that two clones of one commit
// compile the same files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace zanvel::build_tree {

inline std::map<std::string, std::string, std::less<>> read_paths() {
  std::string program(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", program.data(), program.size());
  if (length <= 0) {
    std::fprintf(stderr, "build paths: cannot find this program's file\n");
    std::abort();
  }
  program.resize(static_cast<std::size_t>(length));
  const std::string file = program + ".paths";
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "build paths: cannot read %s\n", file.c_str());
    std::abort();
  }
  std::map<std::string, std::string, std::less<>> paths;
  for (std::string line; std::getline(in, line);) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) paths.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return paths;
}

// The value of NAME; a program whose paths file lacks it ends with a message.
inline const char* path(std::string_view name) {
  static const auto paths = read_paths();
  const auto found = paths.find(name);
  if (found == paths.end()) {
    std::fprintf(stderr, "build paths: %.*s is not known to this program\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
  }
  return found->second.c_str();
}

}  // namespace zanvel::build_tree
