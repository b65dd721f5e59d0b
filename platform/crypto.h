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

inline constexpr size_t kAesKeySize = 32;
inline constexpr size_t kGcmNonceSize = 12;
inline constexpr size_t kGcmTagSize = 16;

// The key PBKDF2-HMAC-SHA-256 derives from a password and salt in `iterations` rounds. False
// when the system's provider fails.
bool DerivePbkdf2Sha256(const uint8_t* password, size_t n, const uint8_t* salt, size_t saltSize,
                        uint32_t iterations, uint8_t (&key)[kAesKeySize]);

// AES-256-GCM under one key. The system's key objects are not shared between threads: each
// thread keeps its own AesGcm.
class AesGcm {
 public:
  AesGcm() = default;
  ~AesGcm();
  AesGcm(const AesGcm&) = delete;
  AesGcm& operator=(const AesGcm&) = delete;
  bool SetKey(const uint8_t (&key)[kAesKeySize]);
  // Encrypts n bytes in place and writes the tag.
  bool Seal(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, uint8_t* data, size_t n,
            uint8_t* tag);
  // Decrypts n bytes in place; false when the tag does not match (data is then worth nothing).
  bool Open(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, uint8_t* data, size_t n,
            const uint8_t* tag);

 private:
  void* state_ = nullptr;
};

// Bytes from the system's cryptographic random source; false when it fails.
bool RandomBytes(uint8_t* out, size_t n);

// Overwrites a secret in a way the compiler does not remove.
void WipeSecret(void* p, size_t n);

}  // namespace lumo
