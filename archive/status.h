// The result of an archive operation: success, or an error with its exact text and, beside it,
// its cause. No exceptions in the shipped program, so every operation that can fail returns one
// of these.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace lumo {

// Texts the reader and the engine fail with.
inline constexpr char kInternalError[] = "Internal error";
inline constexpr char kZlibError[] = "error";
inline constexpr char kDiskFull[] = "Your disk is probably full !";
// A program file cut short (or damaged at its end): not the program half of a side-file pair.
inline constexpr char kDamagedProgram[] = "The archive is damaged or incomplete.";
inline constexpr char kCouldNotOpenFile[] = "LOADER: Could not open the file, ";
inline constexpr char kNoFileCount[] =
    "LOADER: Could not read the number of files in the archive from SETUP.1";
inline constexpr char kTooManyFiles[] = "LOADER: Too many files in the archive from SETUP.1";
inline constexpr char kNoMultiPartitionFlag[] =
    "LOADER: Could not read the multi-partition flag in the archive file from SETUP.1";
inline constexpr char kNoFileHeader[] =
    "LOADER: Cannot read a file header in the archive file from SETUP.1";

enum class ErrorKind : unsigned char {
  None,
  General,   // every error with a text of its own
  Zlib,      // the zlib error kind ("error")
  DiskFull,  // a write stored fewer bytes than asked
};

class Status {
 public:
  static constexpr size_t kCapacity = 1100;

  Status();
  static Status Ok() { return Status(); }
  // Out of line, and without a default argument: every error site of the program is one
  // short call (the shipped program is size-bound).
  static Status Error(const char* text);
  static Status Error(const char* text, ErrorKind kind) {
    Status s = Error(text);
    s.kind_ = kind;
    return s;
  }

  bool ok() const { return kind_ == ErrorKind::None; }
  explicit operator bool() const { return ok(); }
  ErrorKind kind() const { return kind_; }
  // The error's text; empty on success.
  const char* text() const { return text_; }

  // Appends to the text (cut at the capacity).
  Status& Append(const char* text);
  // Appends a path, as UTF-8.
  Status& AppendPath(const PathChar* path);

  // Why it failed, beside the fixed text the user is shown: the file, the system's error or
  // zlib's result ("out/a.txt: No space left on device (system error 28)"). Empty when nothing
  // more is known. The window's boxes never show it; lumo-pack prints it, /LOG= writes it.
  const char* cause() const { return cause_; }
  // Adds to the cause (cut at the capacity).
  Status& Because(const char* why);
  // Adds the system's text for an error code (errno; GetLastError on Windows) and the code.
  Status& BecauseSystem(int code);
  // Adds zlib's result and its message (may be null).
  Status& BecauseZlib(int result, const char* message);
  // Puts the file the cause is about in front of it; only the first file named counts, an empty
  // path none.
  Status& About(const PathChar* path);

 private:
  Status& Number(long value);

  ErrorKind kind_ = ErrorKind::None;
  size_t size_ = 0;
  size_t causeSize_ = 0;
  size_t fileSize_ = 0;  // the file's part at the cause's start, once named
  char text_[kCapacity];
  char cause_[kCapacity];
};

}  // namespace lumo
