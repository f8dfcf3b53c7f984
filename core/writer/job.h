// What one writer job works with: the field record, answered questions, the job itself with its
// scope and target span, the gathered context and the request handed to the model. Plain values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/desktop/records.h"
#include "core/writer/writer_error.h"

namespace zanvel::writer {

// The focused field as the field port read it.
using FieldRecord = desktop::FocusedField;

struct Clarification {
  std::string question;
  std::string answer;
  friend bool operator==(const Clarification&, const Clarification&) = default;
};

struct WriterJob {
  FieldRecord field;
  std::vector<Clarification> clarifications;
  std::optional<std::string> input;  // present but empty still counts as present
  bool dictated = false;
  WriterScope scope = WriterScope::Draft;
  std::size_t target_start = 0;   // characters
  std::size_t target_length = 0;  // characters
};

struct WriterContext {
  std::string window;
  std::string memory;
  std::string style;
};

struct WriterModelRequest {
  std::string system;
  std::string user;                 // the request object as compact JSON
  std::vector<std::string> images;  // whole JPEG files, at most one
};

}  // namespace zanvel::writer
