#include "core/writer/field.h"

#include <algorithm>
#include <system_error>

#include "core/files/unicode_text.h"
#include "core/runtime/oneshot.h"
#include "core/util/kept_threads.h"

namespace zanvel::writer::field {
namespace {

// The field threads; never destroyed: its threads outlive every caller.
util::KeptThreads& field_threads() {
  static auto* threads = new util::KeptThreads("zanvel-field");
  return *threads;
}

template <class T, class F>
desktop::PortResult<T> call_with_limit(const char* what, F call) {
  auto [sender, receiver] = runtime::oneshot<desktop::PortResult<T>>();
  try {
    field_threads().post([sender = std::move(sender), call = std::move(call)]() mutable -> util::KeptThreads::Delivery {
      return [sender = std::move(sender), result = call()]() mutable { sender.send(std::move(result)); };
    });
  } catch (const std::system_error& e) {
    return std::unexpected(desktop::InputActionError::failed(what, e.what()));
  }
  auto got = receiver.wait_for(kFieldCallLimit);
  if (!got) return std::unexpected(desktop::InputActionError::failed(what, "no answer within 2 s"));
  if (!*got) return std::unexpected(desktop::InputActionError::failed(what, "the field thread ended"));
  return std::move(**got);
}

}  // namespace

desktop::PortResult<std::optional<FieldRecord>> read_port(const std::shared_ptr<desktop::FieldPort>& port) {
  return call_with_limit<std::optional<FieldRecord>>("reading the focused field",
                                                     [port] { return port->read_focused_field(); });
}

desktop::PortResult<void> write_port(const std::shared_ptr<desktop::FieldPort>& port, std::string text,
                                     desktop::WriteMode mode) {
  return call_with_limit<void>("writing the focused field",
                               [port, text = std::move(text), mode] { return port->write_text(text, mode); });
}

desktop::PortResult<void> clipboard_port(const std::shared_ptr<desktop::FieldPort>& port, std::string text) {
  return call_with_limit<void>("putting the text on the clipboard",
                               [port, text = std::move(text)] { return port->put_on_clipboard(text); });
}

FieldRecord clamp_selection(FieldRecord record) {
  const std::size_t n = files::count_chars(record.text);
  record.selection_start = std::min(record.selection_start, n);
  record.selection_length = std::min(record.selection_length, n - record.selection_start);
  return record;
}

std::expected<FieldRecord, WriterError> read_field(const std::shared_ptr<desktop::FieldPort>& port) {
  return checked_field(read_port(port));
}

std::expected<FieldRecord, WriterError> checked_field(desktop::PortResult<std::optional<FieldRecord>> read) {
  if (!read) return std::unexpected(WriterError::delivery(read.error().message()));
  if (!*read) return std::unexpected(WriterError::no_field());
  if ((*read)->is_password) return std::unexpected(WriterError::password_field());
  return clamp_selection(std::move(**read));
}

}  // namespace zanvel::writer::field
