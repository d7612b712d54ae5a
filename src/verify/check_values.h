#pragma once
// The digest that stands for a key in the read-back's sorts; values are
// compared by db::Values_Agree, as for a refused insert's row.

#include <cstdint>
#include <string_view>

#include "db/text.h"

namespace wendro::verify::read_back {

using db::Trimmed;

// A digest of texts, each by its exact bytes (FNV-1a).
class Digest {
 public:
  Digest& Add(std::string_view value) {
    for (unsigned char c : value) Mix(c);
    Mix(0xFF);
    return *this;
  }
  std::uint64_t Value() const { return hash_; }

 private:
  void Mix(unsigned char c) { hash_ = (hash_ ^ c) * 1099511628211ULL; }
  std::uint64_t hash_ = 1469598103934665603ULL;
};

}  // namespace wendro::verify::read_back
