// Helpers shared by lumo-pack's sources (not for tests).
#pragma once

#include <string>

#include "archive/writer.h"
#include "tools/lumo-pack/pack.h"

namespace lumo::pack {

// The whole file; throws PackError (exit 2) naming it as what.
ByteVector ReadAll(const std::string& path, const char* what);
// "setup.1" in the folder of the program path given.
PathText SideFilePath(const std::string& program);
// The first layout's path field for a file of this name part (native text): a neutral root and
// the name in code page cp, so that no folder of the packager's is stored. The extractor keeps
// what follows the last '\' after decoding, so a name too long for the root stands alone; one
// longer than the field is the caller's to refuse. Throws PackError (exit 2) for a character the
// code page cannot hold.
inline const std::string kNeutralRoot = "C:\\";
std::string StoredPathOf(const std::string& name, Codepage cp);
// Throws PackError (exit 2) for options no archive can be made from.
void CheckCreateOptions(const CreateOptions& o);
// The settings record: the texts scrambled, absent run command and password as the NoneMarker.
SettingsTrailer TrailerOf(const CreateOptions& o);
// The first layout's archive, written when the content fits it (stub already chosen).
void CreateFirstLayout(const CreateOptions& o);
// list, test and info of a layout-2 archive.
int ListLayout2(const Layout2Archive& a, std::ostream& out);
int TestLayout2(OpenArchive& archive, std::ostream& out);
int InfoLayout2(const OpenArchive& archive, std::ostream& out);
// The stub that came with lumo-pack: beside it, in ../share/lumo, or the build tree's. Throws
// PackError (exit 2) when there is none.
std::string BuiltInStub();

}  // namespace lumo::pack
