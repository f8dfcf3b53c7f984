#include "core/plugins/host_context.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "core/json/reader.h"
#include "core/plugins/host_dispatch.h"

namespace zanvel::plugins {

void CallState::set(EventReceiver next) {
  EventReceiver previous;
  {
    std::unique_lock lock(mutex);
    previous = std::exchange(receiver, std::move(next));
  }
}

EventReceiver CallState::current() {
  std::shared_lock lock(mutex);
  return receiver;
}

namespace host {
namespace {

struct Registry {
  std::shared_mutex mutex;
  std::map<std::uint64_t, std::shared_ptr<const HostContext>> contexts;
  std::atomic<std::uint64_t> next{1};
};

Registry& registry() {
  static Registry* instance = new Registry();
  return *instance;
}

constexpr const char* kEncodeFailedReply = R"({"error":"Failed to encode host reply."})";

std::string encode_reply(const Json& reply) {
  try {
    std::string text = reply.dump();
    std::erase(text, '\0');
    return text;
  } catch (const Json::exception&) {
    return kEncodeFailedReply;
  }
}

}  // namespace

std::uint64_t register_context(std::shared_ptr<const HostContext> context) {
  Registry& r = registry();
  const std::uint64_t handle = r.next.fetch_add(1);
  std::unique_lock lock(r.mutex);
  r.contexts[handle] = std::move(context);
  return handle;
}

void unregister_context(std::uint64_t handle) {
  Registry& r = registry();
  std::unique_lock lock(r.mutex);
  r.contexts.erase(handle);
}

std::shared_ptr<const HostContext> find_context(std::uint64_t handle) {
  Registry& r = registry();
  std::shared_lock lock(r.mutex);
  const auto found = r.contexts.find(handle);
  return found == r.contexts.end() ? nullptr : found->second;
}

std::string serve(std::uint64_t handle, const char* request) {
  if (request == nullptr) return encode_reply(error_reply("Null host request pointer."));
  auto parsed = json::parse_sorted(std::string_view(request, std::strlen(request)),
                                   {.duplicates = json::DuplicateKeys::KeepLast});
  if (!parsed) return encode_reply(error_reply("Invalid host request JSON."));
  std::shared_ptr<const HostContext> context = find_context(handle);
  if (!context) return encode_reply(error_reply("Inactive or unloaded extension."));
  Json reply;
  try {
    reply = dispatch_request(*context, *parsed);
  } catch (...) {
    reply = error_reply("Host panicked while handling extension op.");
  }
  context.reset();
  return encode_reply(reply);
}

}  // namespace host

extern "C" {

char* zanvel_host_call(std::uint64_t context, const char* request) {
  std::string text;
  try {
    text = host::serve(context, request);
  } catch (...) {
    text = host::kEncodeFailedReply;
  }
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out == nullptr) return nullptr;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void zanvel_host_free(char* reply) {
  if (reply == nullptr) return;
  reply[0] = '\0';
  std::free(reply);
}

}
}  // namespace zanvel::plugins
