// SHA-256 over bytes given in pieces, for data too large to hold at once. One owner; not for
// sharing between threads.
#pragma once

#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace zanvel::util {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void add(std::string_view bytes);
  // The digest of everything added, as 64 lower-case hexadecimal digits.
  std::string hex();

 private:
  ::evp_md_ctx_st* context_;
};

}  // namespace zanvel::util
