#include "core/cloud_context/face_sync.h"

#include "core/cloud_context/context_request.h"
#include "core/cloud_context/records.h"

// g++ 12 wrongly reports Asio's coroutine frame allocator as mismatched once it inlines both
// halves of it into these frames; the allocation and the release are Asio's own matching pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace zanvel::cloud_context::ops {

namespace {

// The service holds none yet: the local record, stamped when it was never set, goes up.
asio::awaitable<std::expected<void, CloudContextError>> first_upload(CloudContext& store, FacePreferences local) {
  if (local.updated == 0) {
    local.updated = now_unix_seconds();
    if (auto saved = save_face_preferences(store.preferences_path, local); !saved) co_return std::unexpected(saved.error());
  }
  co_return co_await push_face_preferences(store, std::move(local));
}

}  // namespace

asio::awaitable<std::expected<void, CloudContextError>> push_face_preferences(CloudContext& store,
                                                                              FacePreferences preferences) {
  const std::string body = write_face_preferences(preferences);
  auto sent = co_await context_request(*store.account, "PUT", "context/preferences", body);
  if (!sent) co_return std::unexpected(sent.error());
  co_return std::expected<void, CloudContextError>{};
}

asio::awaitable<std::expected<void, CloudContextError>> sync_face_preferences(CloudContext& store) {
  FacePreferences local = read_face_preferences(store.preferences_path);
  auto reply = co_await context_request(*store.account, "GET", "context/preferences", std::nullopt);
  if (!reply && is_service_status(reply.error(), 404)) co_return co_await first_upload(store, std::move(local));
  if (!reply) co_return std::unexpected(reply.error());
  auto remote = parse_face_preferences(*reply);
  if (!remote || remote->updated == local.updated) co_return std::expected<void, CloudContextError>{};
  if (remote->updated > local.updated) co_return save_face_preferences(store.preferences_path, *remote);
  co_return co_await push_face_preferences(store, std::move(local));
}

}  // namespace zanvel::cloud_context::ops
