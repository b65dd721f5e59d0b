/*
 * Checks the inputs of the pack tool and explains problems with them before an archive is written
 * or read. On Windows, ExpandWildcards expands patterns itself; elsewhere the arguments come back
 * unchanged. OutputFiles records the volume and file identity of the output and its side file, so
 * an input that is the same file under another path is dropped with a note. WarnAboutSettings only
 * writes warnings about settings the extraction window would misread. RefuseWhatIsNoArchive and
 * RefuseWhatIsNoProgramHalf throw a PackError naming what a file is instead, and SystemReason and
 * WhyNoFile turn failures into readable reasons.
 */
#include "tools/lumo-pack/inputs.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/lumo-pack/names.h"
#include "tools/lumo-pack/shown.h"
#include "tools/lumo-pack/pack_internal.h"

namespace lumo::pack {

namespace {

// A file's identity on its volume; found false when nothing stands at the path.
struct Identity {
  bool found = false;
  uint64_t volume = 0, index = 0;
};

#ifdef _WIN32

// The file is opened with no access rights, with backup semantics so folders open too, and with
// every share mode, so a file another handle holds open still yields its identity.
Identity IdentityOf(const PathText& path) {
  Identity id;
  HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id.found = true;
    id.volume = info.dwVolumeSerialNumber;
    // Joins the two halves of the file index, e.g. high 1 and low 2 give 0x100000002.
    id.index = uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow;
  }
  CloseHandle(h);
  return id;
}

// A name found by the system, in the ANSI code page the rest of the command line is in;
// refused when that code page has no bytes for it.
std::string ToAnsi(const std::wstring& name, const std::string& pattern) {
  // The buffer allows four bytes per UTF-16 unit plus four; it is then cut to the n bytes the
  // conversion reports.
  std::string s(name.size() * 4 + 4, '\0');
  size_t n = 0;
  if (!PathToCodePage(kAnsiCodePage, name.c_str(), name.size(),
                      reinterpret_cast<uint8_t*>(s.data()), s.size(), n))
    throw PackError("a file matching '" + pattern +
                        "' has a name the system's code page cannot hold; name it otherwise",
                    2);
  s.resize(n);
  return s;
}

// The files and folders matching one pattern, with the pattern's folder in front, in name order.
std::vector<std::string> Matches(const std::string& pattern) {
  // The cut includes ':', so for "C:*.txt" the folder is "C:". The system returns bare names, so
  // this prefix is put back: "src\*.c" matching "a.c" yields "src\a.c".
  const size_t cut = pattern.find_last_of("\\/:");
  const std::string folder = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::vector<std::string> found;
  WIN32_FIND_DATAW data;
  HANDLE h = FindFirstFileExW(NativePath(pattern).c_str(), FindExInfoBasic, &data,
                              FindExSearchNameMatch, nullptr, 0);
  // An error or no match gives an empty list; ExpandWildcards turns that into an error.
  if (h == INVALID_HANDLE_VALUE) return found;
  do {
    // Folders too, as a shell's wildcard gives them; never the folder itself or its parent.
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") found.push_back(folder + ToAnsi(name, pattern));
  } while (FindNextFileW(h, &data));
  FindClose(h);
  // Compares upper-cased UTF-8 text, so "b.txt" and "A.txt" sort as A then b, whatever their case.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return WindowsUpperCase(NativeToUtf8(a)) < WindowsUpperCase(NativeToUtf8(b));
  });
  return found;
}

#else

Identity IdentityOf(const PathText& path) {
  Identity id;
  struct stat st;
  // stat follows symbolic links, so a link and its target have the same identity.
  if (stat(path.c_str(), &st) != 0) return id;
  id.found = true;
  id.volume = static_cast<uint64_t>(st.st_dev);
  id.index = static_cast<uint64_t>(st.st_ino);
  return id;
}

#endif

// Needs two or more ASCII capitals: "TMP" counts, "X" and "Tmp" do not.
bool IsUpperWord(const std::string& s) {
  return s.size() >= 2 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

bool IsAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
}

// What is wrong with --dest for the window, or empty. The window knows two whole words, in
// capitals, and creates only the last folder of a path.
std::string DestProblem(const std::string& dest) {
  std::string upper = dest;
  // Only ASCII letters are upper-cased, so "courant" becomes "COURANT" and gets the capitals
  // message.
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  if (dest == "TEMP" || dest == "COURANT") return {};
  if (upper == "TEMP" || upper == "COURANT")
    return "is a folder of that name: only '" + upper + "', in capitals, names the " +
           (upper == "TEMP" ? "temporary" : "current") + " folder";
  if (IsUpperWord(dest))
    return "is a folder of that name: the window knows only TEMP (the temporary folder) and " +
           std::string("COURANT (the current folder: the word is COURANT, whatever the language)");
  const size_t first = dest.find_first_of("\\/");
  if (first == std::string::npos) return {};
  // Absolute means a leading separator or a drive colon at index 1, as in "\out" or "C:\out".
  const bool absolute = first == 0 || (dest.size() > 1 && dest[1] == ':');
  std::string rest = dest.substr(first + 1);
  while (!rest.empty() && (rest.back() == '\\' || rest.back() == '/')) rest.pop_back();
  // Nothing after the first separator other than separators, as in "out\", is still a single
  // folder. "a\b" reaches the last message, and so does "a\b\c".
  if (absolute || rest.empty()) return {};
  const std::string head = dest.substr(0, first);
  if (head == "TEMP" || head == "COURANT")
    return "is a folder below one named " + head + " in the current folder: " + head +
           " is a keyword only alone";
  return "is two folders deep below the folder the archive starts in; the window creates only "
         "the last, so extraction fails unless '" +
         head + "' is there already";
}

// Whether the path (relative to the destination) is a file given, or (folders kept, layout 2)
// one inside a folder given. Windows ignores case; inside a folder, the file system here decides.
bool IsArchived(std::string path, const std::vector<std::string>& files) {
  // Only the first component is compared, upper-cased. A given file matches only a path with no
  // slash. A given folder matches when the rest of the path exists as a file below it:
  // "tools/run.exe" against a given folder "C:\x\Tools" checks "C:\x\Tools/run.exe".
  std::replace(path.begin(), path.end(), '\\', '/');
  const size_t slash = path.find('/');
  const std::string first = WindowsUpperCase(path.substr(0, slash));
  for (const std::string& f : files) {
    if (WindowsUpperCase(NamePartOf(NativeToUtf8(f))) != first) continue;
    const bool folder = IsFolder(NativePath(f).c_str());
    if (!folder && slash == std::string::npos) return true;
    if (folder && slash != std::string::npos && IsFile(NativePath(f + path.substr(slash)).c_str()))
      return true;
  }
  return false;
}

// The run-after command names an archived file: whole, quoted, or before its arguments.
bool CommandNamesFile(const std::string& run, const std::vector<std::string>& files) {
  const std::string command = NativeToUtf8(run);
  // For a quoted command, the text between the first two quotes is tested. With no closing quote,
  // find returns npos and the substring runs to the end.
  if (command.size() > 1 && command[0] == '"')
    return IsArchived(command.substr(1, command.find('"', 1) - 1), files);
  // The whole command is tried first, for names holding spaces, and then the part before the first
  // space.
  return IsArchived(command, files) || IsArchived(command.substr(0, command.find(' ')), files);
}

bool AnyNonAscii(const CreateOptions& o) {
  // Options left unset are skipped; for files, only the name part is tested.
  for (const auto* t : {&o.title, &o.dest, &o.description, &o.about, &o.run, &o.web, &o.password})
    if (*t && !IsAscii(**t)) return true;
  for (const std::string& f : o.files)
    if (!IsAscii(NamePartOf(f))) return true;
  return false;
}

// Reads four bytes, least significant first; b[3] is widened first so the shift cannot reach the
// sign bit of int. Bytes 01 02 00 00 give 513.
uint32_t Get32(const uint8_t* b) { return b[0] | b[1] << 8 | b[2] << 16 | uint32_t{b[3]} << 24; }

// Where a Windows program's image ends (its last section's data), or 0 when the head does not
// say.
int64_t ProgramImageEnd(File& f) {
  uint8_t dos[64], pe[24];
  // The word at offset 60 of the MZ header gives where the PE signature is.
  if (f.ReadAt(0, dos, sizeof dos) != sizeof dos || dos[0] != 'M' || dos[1] != 'Z') return 0;
  const uint32_t at = Get32(dos + 60);
  if (f.ReadAt(at, pe, sizeof pe) != sizeof pe || std::memcmp(pe, "PE\0\0", 4) != 0) return 0;
  // After the 4-byte signature, the file header holds the section count at offset 6 and the
  // optional header's size at offset 20. The 40-byte section headers follow that optional header.
  const unsigned sections = pe[6] | pe[7] << 8, optional = pe[20] | pe[21] << 8;
  int64_t end = 0;
  for (unsigned i = 0; i < sections && i < 96; ++i) {
    uint8_t s[40];
    if (f.ReadAt(at + 24 + optional + i * 40, s, sizeof s) != sizeof s) return 0;
    // Each section's data ends at its file offset (byte 20) plus its stored size (byte 16). For
    // example, 0x400 plus 0x200 gives 0x600; the largest end is kept, over at most 96 sections.
    end = std::max<int64_t>(end, int64_t{Get32(s + 20)} + Get32(s + 16));
  }
  return end;
}

}  // namespace

std::string SystemReason() {
#ifdef _WIN32
  const DWORD code = GetLastError();
  char text[512];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.')) --n;
  return n > 0 ? std::string(text, n) : "system error " + std::to_string(code);
#else
  return std::strerror(errno);
#endif
}

// Repeats the checks a read depends on to find which one fails. If all of them pass now, the file
// must have changed while it was read.
std::string WhyNoFile(const PathText& path) {
  if (IsFolder(path.c_str())) return "it is a folder";
#ifdef _WIN32
  if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) return SystemReason();
  File f;
  if (!f.OpenRead(path.c_str())) return SystemReason();
#else
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return SystemReason();
  if (!S_ISREG(st.st_mode)) return "it is not a regular file";
  File f;
  if (!f.OpenRead(path.c_str())) return SystemReason();
#endif
  return "it changed while it was read";
}

std::vector<std::string> ExpandWildcards(const std::vector<std::string>& args) {
#ifdef _WIN32
  std::vector<std::string> files;
  for (const std::string& a : args) {
    // Arguments without '*' or '?' are kept as given, even if nothing exists there. Each pattern's
    // matches take its place, in sorted order.
    if (a.find_first_of("*?") == std::string::npos) {
      files.push_back(a);
      continue;
    }
    std::vector<std::string> found = Matches(a);
    if (found.empty()) throw PackError("no file matches '" + a + "'", 2);
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
#else
  return args;
#endif
}

OutputFiles::OutputFiles(const CreateOptions& o) {
  // Files that do not exist at construction are not recorded, and an empty record makes IsOutput
  // false for everything.
  std::vector<Identity> ids = {IdentityOf(NativePath(o.out))};
  if (o.sideFile) ids.push_back(IdentityOf(SideFilePath(o.out)));
  for (const Identity& id : ids)
    if (id.found) ids_.emplace_back(id.volume, id.index);
}

bool OutputFiles::IsOutput(const std::string& given, const PathText& native,
                           std::ostream* notes) const {
  if (ids_.empty()) return false;
  const Identity id = IdentityOf(native);
  if (!id.found ||
      std::find(ids_.begin(), ids_.end(), std::make_pair(id.volume, id.index)) == ids_.end())
    return false;
  if (notes)
    *notes << "lumo-pack: note: '" << Printable(NativeToUtf8(given))
           << "' left out: it is the output being written\n";
  return true;
}

std::vector<std::string> OutputFiles::LeftOut(const std::vector<std::string>& files,
                                              std::ostream* notes) const {
  std::vector<std::string> kept;
  // Keeps the surviving files in their given order.
  for (const std::string& f : files)
    if (!IsOutput(f, NativePath(f), notes)) kept.push_back(f);
  return kept;
}

void WarnAboutSettings(const CreateOptions& o, std::ostream& err) {
  const char* w = "lumo-pack: warning: ";
  // This function only writes to err; no setting here stops the run.
  if (o.run && !CommandNamesFile(*o.run, o.files))
    err << w << "--run '" << Printable(NativeToUtf8(*o.run))
        << "' names no file in the archive (the window runs it from the destination folder)\n";
  if (o.dest) {
    const std::string why = DestProblem(*o.dest);
    if (!why.empty())
      err << w << "--dest '" << Printable(NativeToUtf8(*o.dest)) << "' " << why << "\n";
  }
  // Layout 2 holds UTF-8 itself; the first layout's bytes are read in the system's code page.
  if (o.codepage == Codepage::Raw && o.layout != 2 && AnyNonAscii(o))
    err << w
        << "--codepage utf-8: the window reads names and texts in the code page of the "
           "Windows it runs on, so what is not ASCII shows (and is extracted) garbled; "
           "give that code page instead (e.g. 1252)\n";
  if (o.password && !o.encrypt)
    err << w
        << "the password only gates extraction: the files are not encrypted (--encrypt "
           "encrypts them)\n";
  if (o.overwrite)
    err << w
        << "--overwrite is stored, but nothing reads it: extraction always replaces "
           "existing files\n";
}

// Checks run in order: folder, open, read up to 4096 bytes, empty, the ELF signature, then
// all-text. A file that passes is not refused, but it is not shown to be an archive either.
void RefuseWhatIsNoArchive(const std::string& path, const PathText& native) {
  if (IsFolder(native.c_str())) throw PackError("'" + path + "' is a folder, not an archive", 1);
  File f;
  if (!f.OpenRead(native.c_str()))
    throw PackError("cannot open '" + path + "': " + SystemReason(), 1);
  uint8_t head[4096];
  const int64_t n = f.Read(head, sizeof head);
  if (n < 0) throw PackError("cannot read '" + path + "': " + SystemReason(), 1);
  if (n == 0) throw PackError("'" + path + "' is empty, not an archive", 1);
  if (n >= 4 && std::memcmp(head,
                            "\x7f"
                            "ELF",
                            4) == 0)
    throw PackError("'" + path + "' is an ELF program (Linux or another Unix), not an archive", 1);
  // A byte counts as text when it is 0x20 or above (so UTF-8 counts), or is a tab, line feed,
  // carriage return or form feed.
  const bool text = std::all_of(head, head + n, [](uint8_t c) {
    return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' || c == '\f';
  });
  if (text) throw PackError("'" + path + "' is a text file, not an archive", 1);
}

void RefuseWhatIsNoProgramHalf(const std::string& path, const SettingsTrailer& trailer,
                               const PathText& native) {
  File f;
  // Size is -1 when the file cannot be opened.
  const int64_t size = f.OpenRead(native.c_str()) ? f.Size() : -1;
  const int64_t end = ProgramImageEnd(f);
  uint8_t count[4];
  // Rounds the image end up to a multiple of 8: 0x601 becomes 0x608. A count between 1 and
  // kMaxEntries, or a layout 2 start, at that offset means an archive body follows.
  const int64_t body = (end + 7) / 8 * 8;
  // A body follows the program (a program half has padding and its record there).
  if (end > 0 && body + 4 <= size && f.ReadAt(body, count, 4) == 4 &&
      ((Get32(count) >= 1 && Get32(count) <= static_cast<uint32_t>(kMaxEntries)) ||
       IsLayout2Start(count)))
    throw PackError(
        "'" + path + "' is an archive cut short: its end, which holds its settings, is missing", 1);
  // A program half's record follows the program and leaves the marker empty.
  const bool record = std::all_of(trailer.Marker, trailer.Marker + sizeof trailer.Marker,
                                  [](uint8_t b) { return b == 0; });
  // A zero marker is accepted when the file is no Windows program, or when a whole trailer fits
  // after the image end. Otherwise the error names a program without an archive, or no settings
  // record.
  if (record && (end == 0 || size - int64_t{sizeof(SettingsTrailer)} >= end)) return;
  if (end > 0) throw PackError("'" + path + "' is a Windows program with no archive in it", 1);
  throw PackError("'" + path +
                      "' is not an archive: no settings record at its end (or an archive cut "
                      "short)",
                  1);
}

}  // namespace lumo::pack
