// CNG through bcrypt.dll, loaded by full system path: never a copy planted beside the program.
#include <windows.h>
#include <bcrypt.h>

#include "platform/crypto.h"

namespace lumo {

namespace {

// Each pointer type matches one bcrypt export; the LONG result is an NTSTATUS, where zero means
// success.
typedef LONG(WINAPI* OpenProvider)(void**, const wchar_t*, const wchar_t*, ULONG);
typedef LONG(WINAPI* CreateHash)(void*, void**, UCHAR*, ULONG, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* HashData)(void*, const UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* FinishHash)(void*, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* DestroyObject)(void*);
typedef LONG(WINAPI* CloseProvider)(void*, ULONG);
typedef LONG(WINAPI* SetProperty)(void*, const wchar_t*, const void*, ULONG, ULONG);
typedef LONG(WINAPI* GenerateKey)(void*, void**, UCHAR*, ULONG, const UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* Crypt)(void*, UCHAR*, ULONG, void*, UCHAR*, ULONG, UCHAR*, ULONG, ULONG*,
                            ULONG);
typedef LONG(WINAPI* DerivePbkdf2)(void*, const UCHAR*, ULONG, const UCHAR*, ULONG, ULONGLONG,
                                   UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* GenRandom)(void*, UCHAR*, ULONG, ULONG);

// In the order of kNames.
struct Cng {
  OpenProvider open;
  CreateHash create;
  HashData data;
  FinishHash finish;
  DestroyObject destroyHash;
  CloseProvider close;
  SetProperty setProperty;
  GenerateKey generateKey;
  Crypt encrypt;
  Crypt decrypt;
  DestroyObject destroyKey;
  DerivePbkdf2 pbkdf2;
  GenRandom random;
};

const char* const kNames[] = {"BCryptOpenAlgorithmProvider",
                              "BCryptCreateHash",
                              "BCryptHashData",
                              "BCryptFinishHash",
                              "BCryptDestroyHash",
                              "BCryptCloseAlgorithmProvider",
                              "BCryptSetProperty",
                              "BCryptGenerateSymmetricKey",
                              "BCryptEncrypt",
                              "BCryptDecrypt",
                              "BCryptDestroyKey",
                              "BCryptDeriveKeyPBKDF2",
                              "BCryptGenRandom"};
// System fills Cng as an array of FARPROC slots in the order of kNames, so both must hold the same
// number of pointer-sized entries.
static_assert(sizeof(Cng) == sizeof kNames);

// The functions, or null when the system lacks one.
const Cng* System() {
  static Cng cng;
  static bool tried, all;
  if (!tried) {
    tried = true;
    // LOAD_LIBRARY_SEARCH_SYSTEM32 limits the search to the system folder.
    HMODULE dll = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    FARPROC* slot = reinterpret_cast<FARPROC*>(&cng);
    all = dll != nullptr;
    // The lookup runs only on the first call. Each address goes into the next slot, and the first
    // missing name stops further lookups and leaves all false.
    for (const char* name : kNames) all = all && (*slot++ = GetProcAddress(dll, name)) != nullptr;
  }
  // Null unless every function was found, so callers test a single pointer.
  return all ? &cng : nullptr;
}

struct HashState {
  void* provider = nullptr;
  void* hash = nullptr;
};

struct GcmState {
  void* provider = nullptr;
  void* key = nullptr;
};

// One GCM call; in place, the tag written (sealing) or checked (opening).
bool Gcm(void* state, bool seal, const uint8_t* nonce, const uint8_t* aad, size_t aadSize,
         uint8_t* data, size_t n, uint8_t* tag) {
  const GcmState* s = static_cast<GcmState*>(state);
  const Cng* cng = System();
  // CNG takes ULONG lengths, so larger sizes are refused rather than truncated; a missing key
  // object fails here too.
  if (!s || !s->key || !cng || n > 0xFFFFFFFFu || aadSize > 0xFFFFFFFFu) return false;
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info = {};
  info.cbSize = sizeof info;
  info.dwInfoVersion = BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO_VERSION;
  info.pbNonce = const_cast<uint8_t*>(nonce);
  info.cbNonce = kGcmNonceSize;
  info.pbAuthData = const_cast<uint8_t*>(aad);
  info.cbAuthData = static_cast<ULONG>(aadSize);
  // When sealing, CNG writes the tag here. When opening, it compares it, and a mismatch gives a
  // nonzero status.
  info.pbTag = tag;
  info.cbTag = kGcmTagSize;
  ULONG done = 0;
  const ULONG size = static_cast<ULONG>(n);
  // The same buffer is passed as input and output, so the data is processed in place. The call
  // must report all n bytes done.
  return (seal ? cng->encrypt : cng->decrypt)(s->key, data, size, &info, nullptr, 0, data, size,
                                              &done, 0) == 0 &&
         done == size;
}

}  // namespace

Sha256::Sha256() {
  const Cng* cng = System();
  HashState* s = new HashState;
  state_ = s;
  // CNG allocates the hash object itself (null buffer, length 0). A failed step leaves whichever
  // handles were obtained for the destructor.
  failed_ = !cng || cng->open(&s->provider, L"SHA256", nullptr, 0) != 0 ||
            cng->create(s->provider, &s->hash, nullptr, 0, nullptr, 0, 0) != 0;
}

Sha256::~Sha256() {
  HashState* s = static_cast<HashState*>(state_);
  const Cng* cng = System();
  // The hash is destroyed before the provider it was created from.
  if (cng && s->hash) cng->destroyHash(s->hash);
  if (cng && s->provider) cng->close(s->provider, 0);
  delete s;
}

void Sha256::Update(const void* data, size_t n) {
  const UCHAR* p = static_cast<const UCHAR*>(data);
  while (!failed_ && n > 0) {
    // Pieces of at most 2^30 bytes keep each length inside a ULONG.
    const ULONG part = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
    // System() cannot be null here: failed_ is false only when the constructor found the
    // functions.
    failed_ = System()->data(static_cast<HashState*>(state_)->hash, p, part, 0) != 0;
    p += part;
    n -= part;
  }
}

bool Sha256::Finish(uint8_t (&digest)[kSha256Size]) {
  return !failed_ &&
         System()->finish(static_cast<HashState*>(state_)->hash, digest, kSha256Size, 0) == 0;
}

bool DerivePbkdf2Sha256(const uint8_t* password, size_t n, const uint8_t* salt, size_t saltSize,
                        uint32_t iterations, uint8_t (&key)[kAesKeySize]) {
  const Cng* cng = System();
  void* hmac = nullptr;
  // The HMAC flag opens SHA-256 as the HMAC that PBKDF2 uses; zero rounds are refused.
  if (!cng || n > 0xFFFFFFFFu || saltSize > 0xFFFFFFFFu || iterations < 1 ||
      cng->open(&hmac, L"SHA256", nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0)
    return false;
  const bool ok = cng->pbkdf2(hmac, password, static_cast<ULONG>(n), salt,
                              static_cast<ULONG>(saltSize), iterations, key, kAesKeySize, 0) == 0;
  // The provider is closed whether or not the derivation succeeded.
  cng->close(hmac, 0);
  return ok;
}

AesGcm::~AesGcm() {
  GcmState* s = static_cast<GcmState*>(state_);
  const Cng* cng = System();
  if (s && cng && s->key) cng->destroyKey(s->key);
  if (s && cng && s->provider) cng->close(s->provider, 0);
  delete s;
}

bool AesGcm::SetKey(const uint8_t (&key)[kAesKeySize]) {
  const Cng* cng = System();
  GcmState* s = static_cast<GcmState*>(state_);
  // A second SetKey fails and keeps the first key. After a failed attempt every later call fails
  // too, because the state already exists.
  if (!cng || s) return false;  // one key per object
  state_ = s = new GcmState;
  // sizeof includes the terminating null character of the mode name.
  static const wchar_t kGcmMode[] = BCRYPT_CHAIN_MODE_GCM;
  // The chaining mode must be GCM before the key object is generated from the 32 key bytes.
  return cng->open(&s->provider, BCRYPT_AES_ALGORITHM, nullptr, 0) == 0 &&
         cng->setProperty(s->provider, BCRYPT_CHAINING_MODE, kGcmMode, sizeof kGcmMode, 0) == 0 &&
         cng->generateKey(s->provider, &s->key, nullptr, 0, key, kAesKeySize, 0) == 0;
}

bool AesGcm::Seal(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, uint8_t* data, size_t n,
                  uint8_t* tag) {
  return Gcm(state_, true, nonce, aad, aadSize, data, n, tag);
}

bool AesGcm::Open(const uint8_t* nonce, const uint8_t* aad, size_t aadSize, uint8_t* data, size_t n,
                  const uint8_t* tag) {
  // Opening only reads the tag; the cast fits the shared helper's parameter.
  return Gcm(state_, false, nonce, aad, aadSize, data, n, const_cast<uint8_t*>(tag));
}

bool RandomBytes(uint8_t* out, size_t n) {
  const Cng* cng = System();
  // With a null algorithm handle, BCRYPT_USE_SYSTEM_PREFERRED_RNG draws from the system's default
  // generator.
  return cng && n <= 0xFFFFFFFFu &&
         cng->random(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

// SecureZeroMemory is a write the compiler does not remove.
void WipeSecret(void* p, size_t n) { SecureZeroMemory(p, n); }

}  // namespace lumo
