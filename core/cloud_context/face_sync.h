// The face preferences' reconciliation with the service: the side with the later "updated" time
// wins and the other is overwritten. Runs inside the sync, which holds the store.
#pragma once

#include <expected>

#include <boost/asio/awaitable.hpp>

#include "core/cloud_context/cloud_context.h"

namespace zanvel::cloud_context::ops {

asio::awaitable<std::expected<void, CloudContextError>> sync_face_preferences(CloudContext& store);

// PUTs the record as compact JSON.
asio::awaitable<std::expected<void, CloudContextError>> push_face_preferences(CloudContext& store,
                                                                              FacePreferences preferences);

}  // namespace zanvel::cloud_context::ops
