// The JSON form of the desktop records that cross the accessibility helper's socket.
#pragma once

#include "core/desktop/records.h"
#include "core/json/record.h"

namespace zanvel::desktop {

constexpr auto describe_json(json::Tag<Rect>) {
  return json::record("Rect", json::field("x", &Rect::x), json::field("y", &Rect::y),
                      json::field("width", &Rect::width), json::field("height", &Rect::height));
}

constexpr auto describe_json(json::Tag<FocusedField>) {
  return json::record(
      "FocusedField", json::field("name", &FocusedField::name), json::field("text", &FocusedField::text),
      json::field("is_password", &FocusedField::is_password), json::field("bounds", &FocusedField::bounds),
      json::field("window_key", &FocusedField::window_key), json::field("window_title", &FocusedField::window_title),
      json::field("selection_start", &FocusedField::selection_start),
      json::field("selection_length", &FocusedField::selection_length),
      json::field("readable", &FocusedField::readable));
}

constexpr auto describe_json(json::Tag<BrowserTab>) {
  return json::record("BrowserTab", json::field("id", &BrowserTab::id), json::field("browser", &BrowserTab::browser),
                      json::field("title", &BrowserTab::title), json::field("url", &BrowserTab::url),
                      json::field("active", &BrowserTab::active));
}

}  // namespace zanvel::desktop
