// What lumo-pack does, as functions (main.cpp parses the command line; tests call these too).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive/extraction.h"
#include "archive/parallel.h"
#include "archive/file_table.h"
#include "archive/layout2_extract.h"
#include "archive/trailer.h"
#include "tools/lumo-pack/codepage.h"

namespace lumo::pack {

struct CreateOptions {
  std::string out;
  std::string stub;  // empty: the stub that came with lumo-pack (BuiltInStub)
  std::vector<std::string> files;
  // Texts as given on the command line; absent run/password are stored as the NoneMarker.
  std::optional<std::string> title, dest, description, about, run, web, password;
  bool overwrite = false;
  bool showOptions = false;
  bool sideFile = false;  // stub + trailer without marker, body in "setup.1" beside OUT
  int level = 9;
  // 0: the first layout when the content fits it, else layout 2 (docs/layout2.md); 1 or 2: that.
  int layout = 0;
  int jobs = 0;  // threads deflating; 0: one per core. The output is the same for any count.
  // Layout 2 with the files, names and run-after command encrypted under the password.
  bool encrypt = false;
  uint32_t iterations = kLayout2Iterations;  // PBKDF2's rounds when encrypting
  Codepage codepage = DefaultCodepage();
  std::ostream* progress = nullptr;  // a terminal: the progress bar is drawn there
  std::ostream* notes = nullptr;     // notes on what was left out (none when null)
};

// What create made: files packed, their bytes, and the bytes written (program and "setup.1").
struct CreateSummary {
  int files = 0;
  int64_t bytesIn = 0, bytesOut = 0;
};

// Writes the archive (OUT is replaced only once it is complete, through a file created new
// beside it). Refuses, before writing anything, names the extractor cannot create as given.
// The output itself (and its "setup.1") is left out of the files. Throws PackError.
CreateSummary CreateArchive(const CreateOptions& options);

// An archive opened for reading: a program whose last 644 bytes carry the marker, the program
// half of a side-file pair (its body in "setup.1" beside it), or a bare archive body (a
// "setup.1"; the settings then come from the program beside it, when there is one).
struct OpenArchive {
  std::string path;
  PathText nativePath;
  bool selfContained = false;
  bool programHalf = false;
  bool hasSettings = false;  // trailer holds the texts and password of a program
  SettingsTrailer trailer{};
  ArchiveSource source;
  std::unique_ptr<FileTable> table = std::make_unique<FileTable>();
  // Set for a layout-2 body (the table is then not used).
  std::unique_ptr<Layout2Archive> layout2;
  // An encrypted archive's key; without one only its head was read (the directory is empty).
  std::unique_ptr<Layout2Key> key;
};

// Asks for the password (native text); empty when none was given.
using PasswordAsk = std::function<std::string()>;
// Opens and reads the file table or directory; throws PackError (exit 1) with the reader's
// error text. An encrypted archive's password is asked with ask (without it only the head is
// read), and a wrong one throws kWrongPassword.
void Open(const std::string& path, OpenArchive& archive, const PasswordAsk& ask = {});

int List(const std::string& path, Codepage cp, std::ostream& out, const PasswordAsk& ask = {});
int Test(const std::string& path, Codepage cp, std::ostream& out, const PasswordAsk& ask = {});
int Info(const std::string& path, Codepage cp, std::ostream& out);

struct ExtractOptions {
  std::string archive;
  std::string outDir = ".";
  Codepage codepage = DefaultCodepage();
  bool terminal = false;  // draw a progress bar instead of one line per file
  int jobs = 0;           // entries inflated at once; 0: one per processor
  // Asked only when the archive has a password; returns the entry as typed (native text).
  std::function<std::string()> askPassword;
};
int Extract(const ExtractOptions& options, std::ostream& out, std::ostream& err);

inline constexpr char kWrongPassword[] = "Sorry, incorrect password !";

}  // namespace lumo::pack
