// Where lumo-pack finds the stub it came with, from its own location.
#include "platform/platform.h"
#include "tools/lumo-pack/pack_internal.h"

namespace lumo::pack {

namespace {

// Appends relative to folder, turning each '/' into the system's separator. It succeeds only for
// an existing file, whose path it returns as UTF-8.
bool Candidate(const PathText& folder, const char* relative, std::string& found) {
  PathText path = folder;
  for (const char* c = relative; *c; ++c)
    path.Append(static_cast<PathChar>(*c == '/' ? kPathSeparator : *c));
  if (path.Overflowed() || !IsFile(path.c_str())) return false;
  // Room for three UTF-8 bytes per path character.
  char utf8[PathText::kCapacity * 3];
  PathToUtf8(path.c_str(), utf8, sizeof utf8);
  found = utf8;
  return true;
}

// The build tree: lumo-pack still in the folder it was built in uses the stub built beside it.
bool BuildTreeStub(const PathText& folder, std::string& found) {
#if defined(LUMO_BUILD_FOLDER) && defined(LUMO_BUILD_STUBS)
  PathText built;
  if (!NativeToPath(LUMO_BUILD_FOLDER, built)) return false;
  AddTrailingBackslash(built);
  // The folder matches the build folder only character for character, at the same length, with its
  // trailing separator.
  if (PathLength(folder.c_str()) != built.size()) return false;
  for (size_t i = 0; i < built.size(); ++i)
    if (folder[i] != built[i]) return false;
  // An empty base folder, so each configured stub path is used as it stands.
  PathText none;
  for (const char* stub : {LUMO_BUILD_STUBS})
    if (Candidate(none, stub, found)) return true;
#else
  (void)folder;
  (void)found;
#endif
  return false;
}

}  // namespace

// Searched in order: the stub installed with lumo-pack, then the build tree's stub. If neither
// exists, it throws with exit code 2.
std::string BuiltInStub() {
  PathText self, folder;
  if (!ProgramPath(self)) throw PackError("cannot find lumo-pack's own location; use --stub", 2);
  FolderPart(self.c_str(), folder);
  std::string found;
#ifdef _WIN32
  if (Candidate(folder, "lumo.exe", found)) return found;
#else
  if (Candidate(folder, "../share/lumo/lumo.exe", found)) return found;
#endif
  if (BuildTreeStub(folder, found)) return found;
  throw PackError(
      "no stub came with lumo-pack (looked for lumo.exe "
#ifdef _WIN32
      "beside lumo-pack.exe"
#else
      "in ../share/lumo beside its bin folder"
#endif
      "); give one with --stub",
      2);
}

}  // namespace lumo::pack
