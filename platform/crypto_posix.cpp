#include <openssl/evp.h>

#include "platform/crypto.h"

namespace lumo {

Sha256::Sha256() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  state_ = ctx;
  failed_ = !ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(state_)); }

void Sha256::Update(const void* data, size_t n) {
  if (!failed_ && n) failed_ = EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(state_), data, n) != 1;
}

bool Sha256::Finish(uint8_t (&digest)[kSha256Size]) {
  unsigned int n = 0;
  return !failed_ && EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(state_), digest, &n) == 1 &&
         n == kSha256Size;
}

}  // namespace lumo
