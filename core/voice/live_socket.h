// One open live voice WebSocket, over plain TCP or TLS, with the connection's protocol limits.
// Not thread-safe: every call runs on the executor the socket was opened with (the session's
// strand); one read and one write may be outstanding at a time, and a close beside a read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

namespace zanvel::voice {

inline constexpr std::size_t kLiveMessageLimit = 32 * 1024 * 1024;
inline constexpr std::size_t kLiveBufferBytes = 128 * 1024;

// What one read gave: a text or binary message, the peer's Close frame (already answered), or
// the end of the stream.
struct Incoming {
  enum class Kind { Message, Close, End };
  Kind kind = Kind::End;
  std::string payload;                    // Message
  std::optional<std::uint16_t> close_code;  // Close: none when the frame carried no code
  std::string close_reason;               // Close
};

class LiveSocket {
 public:
  virtual ~LiveSocket() = default;

  virtual boost::asio::awaitable<Incoming> read() = 0;
  // One text frame; false when it could not be written and flushed.
  virtual boost::asio::awaitable<bool> write_text(std::string text) = 0;
  // Sends a Close frame with code 1000 and an empty reason, then reads and discards until the
  // peer's Close, the end of the stream or an error. No time limit of its own.
  virtual boost::asio::awaitable<void> close_normal() = 0;
  // Closes the TCP connection at once; pending operations end with an error.
  virtual void abort() = 0;
};

}  // namespace zanvel::voice
