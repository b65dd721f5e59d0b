// CNG through bcrypt.dll, loaded by full system path: never a copy planted beside the program.
#include <windows.h>

#include "platform/crypto.h"

namespace lumo {

namespace {

typedef LONG(WINAPI* OpenProvider)(void**, const wchar_t*, const wchar_t*, ULONG);
typedef LONG(WINAPI* CreateHash)(void*, void**, UCHAR*, ULONG, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* HashData)(void*, const UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* FinishHash)(void*, UCHAR*, ULONG, ULONG);
typedef LONG(WINAPI* DestroyHash)(void*);
typedef LONG(WINAPI* CloseProvider)(void*, ULONG);

struct Cng {
  HMODULE dll;
  OpenProvider open;
  CreateHash create;
  HashData data;
  FinishHash finish;
  DestroyHash destroy;
  CloseProvider close;
};

// The functions, or null when the system has none.
const Cng* System() {
  static Cng cng;
  static bool tried;
  if (!tried) {
    tried = true;
    cng.dll = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (cng.dll) {
      cng.open = reinterpret_cast<OpenProvider>(
          reinterpret_cast<void*>(GetProcAddress(cng.dll, "BCryptOpenAlgorithmProvider")));
      cng.create = reinterpret_cast<CreateHash>(
          reinterpret_cast<void*>(GetProcAddress(cng.dll, "BCryptCreateHash")));
      cng.data = reinterpret_cast<HashData>(
          reinterpret_cast<void*>(GetProcAddress(cng.dll, "BCryptHashData")));
      cng.finish = reinterpret_cast<FinishHash>(
          reinterpret_cast<void*>(GetProcAddress(cng.dll, "BCryptFinishHash")));
      cng.destroy = reinterpret_cast<DestroyHash>(
          reinterpret_cast<void*>(GetProcAddress(cng.dll, "BCryptDestroyHash")));
      cng.close = reinterpret_cast<CloseProvider>(
          reinterpret_cast<void*>(GetProcAddress(cng.dll, "BCryptCloseAlgorithmProvider")));
    }
  }
  const bool all = cng.open && cng.create && cng.data && cng.finish && cng.destroy && cng.close;
  return all ? &cng : nullptr;
}

struct HashState {
  void* provider = nullptr;
  void* hash = nullptr;
};

}  // namespace

Sha256::Sha256() {
  const Cng* cng = System();
  HashState* s = new HashState;
  state_ = s;
  failed_ = !cng || cng->open(&s->provider, L"SHA256", nullptr, 0) != 0 ||
            cng->create(s->provider, &s->hash, nullptr, 0, nullptr, 0, 0) != 0;
}

Sha256::~Sha256() {
  HashState* s = static_cast<HashState*>(state_);
  const Cng* cng = System();
  if (cng && s->hash) cng->destroy(s->hash);
  if (cng && s->provider) cng->close(s->provider, 0);
  delete s;
}

void Sha256::Update(const void* data, size_t n) {
  const UCHAR* p = static_cast<const UCHAR*>(data);
  while (!failed_ && n > 0) {
    const ULONG part = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
    failed_ = System()->data(static_cast<HashState*>(state_)->hash, p, part, 0) != 0;
    p += part;
    n -= part;
  }
}

bool Sha256::Finish(uint8_t (&digest)[kSha256Size]) {
  return !failed_ &&
         System()->finish(static_cast<HashState*>(state_)->hash, digest, kSha256Size, 0) == 0;
}

}  // namespace lumo
