// The executor a strand runs its handlers on. Work that must run side by side (a strand of its
// own for each part) is made on this one: a strand made on a strand runs inside it, one handler
// at a time with everything else of that strand.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/strand.hpp>

namespace zanvel::runtime {

inline boost::asio::any_io_executor unstranded(boost::asio::any_io_executor executor) {
  using Strand = boost::asio::strand<boost::asio::any_io_executor>;
  while (const Strand* strand = executor.target<Strand>()) {
    boost::asio::any_io_executor inner = strand->get_inner_executor();
    executor = std::move(inner);
  }
  return executor;
}

}  // namespace zanvel::runtime
