// The writer's calls on the field port. Each runs on a field thread ("zanvel-field", kept between
// calls; another is made only while the kept ones are all inside calls) and is given up after two
// seconds, so a hung accessibility call never holds the writer; a call given up counts as failed.
// Safe to call from any thread.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop/ports.h"
#include "core/writer/job.h"

namespace zanvel::writer::field {

inline constexpr std::chrono::seconds kFieldCallLimit{2};

desktop::PortResult<std::optional<FieldRecord>> read_port(const std::shared_ptr<desktop::FieldPort>& port);
desktop::PortResult<void> write_port(const std::shared_ptr<desktop::FieldPort>& port, std::string text,
                                     desktop::WriteMode mode);
desktop::PortResult<void> clipboard_port(const std::shared_ptr<desktop::FieldPort>& port, std::string text);

// The selection cut to fit the text.
FieldRecord clamp_selection(FieldRecord record);

// The focused field, or Delivery with the port's failure, NoField or PasswordField.
std::expected<FieldRecord, WriterError> read_field(const std::shared_ptr<desktop::FieldPort>& port);
// The same checks on a read already made.
std::expected<FieldRecord, WriterError> checked_field(desktop::PortResult<std::optional<FieldRecord>> read);

}  // namespace zanvel::writer::field
