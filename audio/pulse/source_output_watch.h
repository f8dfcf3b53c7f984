// Watches the sound server's recording streams (source outputs): which application records from
// which source, as the server tells it through its subscription events. It runs on libpulse's own
// thread ("zanvel-pa-watch"), which sleeps in poll until the server says something; nothing here
// polls. The handler runs on that thread with the whole current set after every change.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zanvel::audio {

struct SourceOutput {
  std::string process_binary;  // application.process.binary
  std::string application_id;  // application.id
  std::string process_id;      // application.process.id
};

// Every source output the server knows, by its index.
using SourceOutputs = std::map<std::uint32_t, SourceOutput>;

class SourceOutputWatch {
 public:
  using Changed = std::function<void(const SourceOutputs&)>;
  // Called once when the server connection ends or fails; no change follows it.
  using Lost = std::function<void(const std::string&)>;

  virtual ~SourceOutputWatch() = default;
};

// Connects to the default server, lists the source outputs (the handler's first call) and
// follows them. Dropping the watch disconnects and joins its thread; no handler runs after that.
std::expected<std::unique_ptr<SourceOutputWatch>, std::string> watch_source_outputs(SourceOutputWatch::Changed changed,
                                                                                   SourceOutputWatch::Lost lost);

}  // namespace zanvel::audio
