#include "toolkit/webopen.h"

#include <shellapi.h>

bool IsWebAddress(const wchar_t* url) {
  static const wchar_t* const kSchemes[] = {L"http://", L"https://", L"ftp://", L"mailto:"};
  for (const wchar_t* scheme : kSchemes) {
    int i = 0;
    while (scheme[i] && (url[i] | 0x20) == scheme[i]) ++i;  // ASCII case folding
    if (scheme[i]) continue;
    if (!url[i]) return false;  // the scheme alone names nothing
    for (const wchar_t* p = url; *p; ++p)
      if (*p <= L' ' || *p == L'"') return false;  // no spaces, controls or quotes
    return true;
  }
  return false;
}

void TGoToWeb::SetUrl(const wchar_t* url) {
  int i = 0;
  for (; url[i] && i < kCapacity - 1; ++i) Url[i] = url[i];
  // An address cut short would open another page: one too long is no address at all.
  Url[url[i] ? 0 : i] = 0;
}

bool TGoToWeb::Open() {
  if (!IsWebAddress(Url)) return false;
  auto r = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", Url, nullptr, nullptr, SW_SHOWNORMAL));
  return r > 32;
}
