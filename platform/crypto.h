// Cryptography from the system, never our own: Windows CNG (bcrypt.dll, loaded from the system
// folder only) and OpenSSL's libcrypto elsewhere. No Windows header here.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumo {

inline constexpr size_t kSha256Size = 32;

// SHA-256 of bytes given in any number of pieces. A failure of the system's provider makes
// Finish return false.
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Update(const void* data, size_t n);
  bool Finish(uint8_t (&digest)[kSha256Size]);

 private:
  void* state_ = nullptr;
  bool failed_ = false;
};

}  // namespace lumo
