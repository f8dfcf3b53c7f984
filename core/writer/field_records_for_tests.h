// Test support: field records as a field port would report them. For tests only.
#pragma once

#include <string>

#include "core/writer/job.h"

namespace zanvel::writer::testing {

inline FieldRecord text_field(std::string text, std::size_t start, std::size_t length = 0) {
  FieldRecord f;
  f.window_key = "pid:9";
  f.window_title = "Notes";
  f.bounds = desktop::Rect{100, 200, 300, 40};
  f.text = std::move(text);
  f.selection_start = start;
  f.selection_length = length;
  return f;
}

inline FieldRecord unreadable_field() {
  FieldRecord f = text_field("", 0);
  f.readable = false;
  return f;
}

}  // namespace zanvel::writer::testing
