// Shared by the fixture extension libraries: the reply buffer they hand the host, the host
// callbacks they keep, and the request reader. Each library is a plain C-interface .so.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace fixture {

using Json = nlohmann::json;
using HostCall = char* (*)(std::uint64_t, const char*);
using HostFree = void (*)(char*);

inline char* reply(const Json& value) {
  const std::string text = value.dump();
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

inline Json parse(const char* request) {
  return Json::parse(request, nullptr, /*allow_exceptions=*/false);
}

struct Host {
  std::mutex mutex;
  std::uint64_t context = 0;
  HostCall call = nullptr;
  HostFree free = nullptr;

  void set(std::uint64_t c, HostCall k, HostFree f) {
    std::lock_guard lock(mutex);
    context = c;
    call = k;
    free = f;
  }

  Json ask(const Json& request) {
    std::uint64_t c;
    HostCall k;
    HostFree f;
    {
      std::lock_guard lock(mutex);
      c = context;
      k = call;
      f = free;
    }
    if (k == nullptr) return Json{{"error", "no host callbacks"}};
    char* text = k(c, request.dump().c_str());
    Json answer = Json::parse(text, nullptr, false);
    f(text);
    return answer;
  }
};

inline std::string op_of(const Json& request) {
  return request.is_object() && request.value("op", Json()).is_string() ? request["op"].get<std::string>() : "";
}

}  // namespace fixture
