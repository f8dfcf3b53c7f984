// One writer job: from the field record and the instruction to one model request, and from the
// reply to a write, a question or an error. A job runs as one task on the shared runtime; at most
// one runs per service, and a cancel or a newer job makes its result be dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/writer/reply.h"
#include "core/writer/service.h"

namespace zanvel::writer::execute {

boost::asio::awaitable<JobResult> run(FieldRecord field, std::vector<Clarification> clarifications,
                                      std::optional<std::string> input, bool dictated,
                                      std::shared_ptr<WriterService> service);

// Writes `text` over characters [start, start + count) of the field: typed at the cursor when
// the field could not be read (after erasing `erase` characters), nothing when the text would not
// change, else as the whole value or over the selection, whichever the range is.
std::expected<void, WriterError> apply_range(const std::shared_ptr<desktop::FieldPort>& port, const FieldRecord& field,
                                             std::size_t start, std::size_t count, const std::string& text,
                                             std::size_t erase = 0);

// Writes the reply after checking that the field is still the one the job read, and finishes
// the job; a changed field gets the text on the clipboard instead.
JobResult step_field(WriterService& service, const WriterJob& job, std::uint64_t generation, const WriteReply& write);

// Keeps the job's session open with the model's question.
void apply_result(WriterService& service, const WriterJob& job, const std::string& question);

}  // namespace zanvel::writer::execute
