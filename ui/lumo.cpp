// lumo.exe: the extractor of a self-extracting archive.
#include <windows.h>

#include "toolkit/application.h"
#include "ui/ufabout.h"
#include "ui/ugui.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  Application.Initialize();
  Application.SetTitle(L"Lumo 1.0");
  fextract = new Tfextract(nullptr);
  about = new Tabout(nullptr);
  Application.Run();
  delete about;
  delete fextract;
  return Application.ExitCode();
}
