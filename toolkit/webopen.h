// The web-address opener: hands an address to the browser the system has registered for it.
#pragma once

#include <windows.h>

// Only addresses that name a web or mail resource are handed to the shell: any other text
// (another scheme, a bare name, a path) could make the shell start a local program.
bool IsWebAddress(const wchar_t* url);

class TGoToWeb {
 public:
  // Room for the longest text an archive holds, with a scheme put before it.
  static constexpr int kCapacity = 2048;
  wchar_t Url[kCapacity] = {};

  // An address of kCapacity characters or more leaves Url empty, so that Open fails.
  void SetUrl(const wchar_t* url);
  // Starts the browser with Url and returns at once: true when the shell reports success.
  // An address that IsWebAddress refuses is a failure, and nothing is started.
  bool Open();
};
