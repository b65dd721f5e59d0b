// lumo.exe: the extractor of a self-extracting archive.
#include <windows.h>

#include "archive/trailer.h"
#include "toolkit/application.h"
#include "ui/adler32_small.h"
#include "ui/control_ids.h"
#include "ui/launch.h"
#include "ui/ufabout.h"
#include "ui/ugui.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The program file, opened once: what is read from it later is what was there at start.
  lumo::HeldProgramFile();
  Application.Initialize();
  bool good = ParseLaunchOptions(GetCommandLineW(), Launch);
  if (good && !Launch.log.empty()) good = OpenRunLog(Launch.log.c_str());
  if (!good || Launch.help) {
    if (!Launch.silent) ShowUsage();
    return good ? kExitDone : kExitUsage;
  }
  if (Launch.silent) return RunSilent();
  Application.SetTitle(LUMO_APP_TITLE);
  CreateProgramForms();
  Application.Run();
  FreeProgramForms();
  // Without arguments, the exit code stays what it always was.
  if (!Launch.given || Application.ExitCode() != 0) return Application.ExitCode();
  return Outcome;
}

// ---- Size ----
// The program is linked without the C runtime's start-up code (about 7 KB: argument parsing,
// pseudo-relocations, TLS and math error set-up, none of which it uses). The runtime library
// itself (malloc, memcpy) initialises in its own DLL. Constructors of global objects still run;
// global objects must not need destructors, since nothing runs them at exit.

// ---- DLLs ----
// A program run from a Downloads folder must never load a DLL that lies beside it. It imports
// only DLLs that Windows always takes from the system folder (known DLLs, and common controls
// through the manifest). First thing, before any global constructor, the search of every later
// load is restricted to the system folder, and the DLLs that Windows' own DLLs load by name later
// are loaded now by their full system path, so that a name alone finds them already loaded.

namespace {

void PreloadSystemDlls() {
  static const char kNames[] =
      "uxtheme\0version\0msimg32\0dwmapi\0userenv\0cryptbase\0propsys\0ntmarta\0";
  for (const char* name = kNames; *name; ++name) {
    wchar_t wide[32];
    int i = 0;
    while (*name) wide[i++] = static_cast<unsigned char>(*name++);
    wide[i] = 0;
    LoadLibraryExW(wide, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
}

}  // namespace

extern "C" {
extern void (*__CTOR_LIST__[])();

__attribute__((force_align_arg_pointer)) void WinMainCRTStartup() {
  RestrictDllSearch();
  PreloadSystemDlls();
  int n = 1;
  while (__CTOR_LIST__[n]) ++n;
  while (--n > 0) __CTOR_LIST__[n]();
  ExitProcess(static_cast<UINT>(
      wWinMain(GetModuleHandleW(nullptr), nullptr, GetCommandLineW(), SW_SHOWDEFAULT)));
}

// zlib computes CRC-32 only for gzip-wrapped streams; the archive's streams are zlib-wrapped
// (Adler-32), which inflate checks without this. Defining it here keeps zlib's 8 KB of CRC
// tables out of the program. Reaching it means a gzip stream got through: fail the check.
unsigned long crc32(unsigned long crc, const unsigned char*, unsigned) { return ~crc; }

// Adler-32 from ui/adler32_small.h instead of zlib's (1.5 KB of unrolled loops).
unsigned long adler32_z(unsigned long adler, const unsigned char* buf, size_t len) {
  return lumo::Adler32Small(adler, buf, len);
}
unsigned long adler32(unsigned long adler, const unsigned char* buf, unsigned len) {
  return lumo::Adler32Small(adler, buf, len);
}
}
