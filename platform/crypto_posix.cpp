/*
 * Implements the cryptography interface on OpenSSL's libcrypto: SHA-256 through an EVP digest
 * context, PBKDF2 through PKCS5_PBKDF2_HMAC, AES-256-GCM through one cipher context, random bytes
 * from RAND_bytes and wiping through OPENSSL_cleanse. Sha256 keeps the first failure in failed_,
 * so later updates do nothing and Finish returns false. AesGcm holds a copy of the key beside a
 * cipher context made by its first SetKey. Each Seal or Open sets the key and nonce again, so
 * SetKey must come first and may be called again to replace the key. The destructor wipes the kept
 * key.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

#include "platform/crypto.h"

namespace lumo {

Sha256::Sha256() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  state_ = ctx;
  // A null context or a failed init marks the hash failed from the start.
  failed_ = !ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state_)); }

void Sha256::Update(const void* data, size_t n) {
  if (!failed_ && n) failed_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state_), data, n) != 1;
}

bool Sha256::Finish(uint8_t (&digest)[kSha256Size]) {
  unsigned int n = 0;
  // Success also needs OpenSSL to report exactly 32 bytes written.
  return !failed_ && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state_), digest, &n) == 1 &&
         n == kSha256Size;
}

bool DerivePbkdf2Sha256(const uint8_t* password, size_t n, const uint8_t* salt, size_t saltSize,
                        uint32_t iterations, uint8_t (&key)[kAesKeySize]) {
  // OpenSSL takes int lengths and rounds, so values above INT_MAX, and zero rounds, are refused
  // before the casts could truncate them.
  return n <= INT_MAX && saltSize <= INT_MAX && iterations >= 1 && iterations <= INT_MAX &&
         PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(password), static_cast<int>(n), salt,
                           static_cast<int>(saltSize), static_cast<int>(iterations), EVP_sha256(),
                           kAesKeySize, key) == 1;
}

namespace {

struct GcmState {
  uint8_t key[kAesKeySize];
  EVP_CIPHER_CTX* ctx;
};

// One GCM operation: the key and nonce set, the additional data given, the data run through in
// place. The tag is checked or taken by the caller.
bool Run(GcmState* s, bool encrypt, const uint8_t* nonce, const uint8_t* aad, size_t aadSize,
         uint8_t* data, size_t n) {
  EVP_CIPHER_CTX* c = s->ctx;
  int out = 0;
  // The cipher is chosen first without a key, then the nonce length is set to 12, and only then
  // are the key and nonce given.
  if (EVP_CipherInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, encrypt) != 1 ||
      EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, kGcmNonceSize, nullptr) != 1 ||
      EVP_CipherInit_ex(c, nullptr, nullptr, s->key, nonce, encrypt) != 1)
    return false;
  // A null output buffer makes OpenSSL take these bytes as authenticated data only.
  if (aadSize && (aadSize > INT_MAX || EVP_CipherUpdate(c, nullptr, &out, aad, aadSize) != 1))
    return false;
  while (n > 0) {
    // Pieces of at most 2^30 bytes keep each count inside an int; 3 GiB runs as three updates.
    const int part = n > 0x40000000 ? 0x40000000 : static_cast<int>(n);
    if (EVP_CipherUpdate(c, data, &out, data, part) != 1) return false;
    data += part;
    n -= part;
  }
  return true;
}

}  // namespace

AesGcm::~AesGcm() {
  GcmState* s = static_cast<GcmState*>(state_);
  if (!s) return;
  EVP_CIPHER_CTX_free(s->ctx);
  WipeSecret(s->key, sizeof s->key);
  delete s;
}

bool AesGcm::SetKey(const uint8_t (&key)[kAesKeySize]) {
  GcmState* s = static_cast<GcmState*>(state_);
  if (!s) {
    s = new GcmState;
    s->ctx = EVP_CIPHER_CTX_new();
    state_ = s;
  }
  // A later SetKey overwrites the key and keeps the same context; false only when the context
  // could not be made.
  for (size_t i = 0; i < kAesKeySize; ++i) s->key[i] = key[i];
  return s->ctx != nullptr;
}

bool AesGcm::Seal(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, uint8_t* data, size_t n,
                  uint8_t* tag) {
  GcmState* s = static_cast<GcmState*>(state_);
  int out = 0;
  // GCM's final step writes no bytes, and the tag can only be read after it.
  return s && s->ctx && Run(s, true, nonce, aad, aadSize, data, n) &&
         EVP_CipherFinal_ex(s->ctx, data + n, &out) == 1 &&
         EVP_CIPHER_CTX_ctrl(s->ctx, EVP_CTRL_GCM_GET_TAG, kGcmTagSize, tag) == 1;
}

bool AesGcm::Open(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, uint8_t* data, size_t n,
                  const uint8_t* tag) {
  GcmState* s = static_cast<GcmState*>(state_);
  int out = 0;
  // The expected tag must be set before the final step, which fails when it does not match.
  return s && s->ctx && Run(s, false, nonce, aad, aadSize, data, n) &&
         EVP_CIPHER_CTX_ctrl(s->ctx, EVP_CTRL_GCM_SET_TAG, kGcmTagSize,
                             const_cast<uint8_t*>(tag)) == 1 &&
         EVP_CipherFinal_ex(s->ctx, data + n, &out) == 1;
}

// RAND_bytes takes an int count, hence the INT_MAX limit.
bool RandomBytes(uint8_t* out, size_t n) { return n <= INT_MAX && RAND_bytes(out, n) == 1; }

void WipeSecret(void* p, size_t n) { OPENSSL_cleanse(p, n); }

}  // namespace lumo
