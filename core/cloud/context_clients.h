// One HTTP client per execution context, made on first use: a stream read on a context then has its
// socket work on that context's threads too, so a piece goes from libcurl to its reader without
// a hand-over between threads. A client goes when its context shuts down or when this owner goes,
// whichever is first; streams still open on it then end with Cancelled. Safe from any thread.
#pragma once

#include <memory>

#include <boost/asio/any_io_executor.hpp>

#include "core/http/client.h"

namespace zanvel::cloud {

class ContextClients {
 public:
  ContextClients();
  ContextClients(const ContextClients&) = delete;
  ContextClients& operator=(const ContextClients&) = delete;
  ~ContextClients();

  // The client of the context under `executor`; a strand's callers share its context's client.
  std::shared_ptr<http::Client> for_executor(const boost::asio::any_io_executor& executor) const;

  struct Registry;

 private:
  std::shared_ptr<Registry> registry_;
};

}  // namespace zanvel::cloud
