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
  // The text and the cause's file (UTF-8) share it.
  static constexpr size_t kCapacity = 2200;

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

  // Why it failed, beside the fixed text the user is shown: which file (or which stored name),
  // a reason, and the system's error or zlib's result. Kept as parts, set where the failure is
  // seen and put into words only by Cause: the shipped program pays little for them. The
  // window's boxes never show it; lumo-pack prints it, /LOG= writes it.
  // A reason of static text.
  Status& Because(const char* reason) {
    reason_ = reason;
    return *this;
  }
  // The system's error code (errno; GetLastError on Windows).
  Status& BecauseSystem(int code) {
    code_ = code;
    codeKind_ = CodeKind::System;
    return *this;
  }
  // zlib's result and its message (static text, may be null).
  Status& BecauseZlib(int result, const char* message) {
    code_ = result;
    codeKind_ = CodeKind::Zlib;
    reason_ = message;
    return *this;
  }
  // An error with its whole cause in one call: the file (may be null), a reason of static text
  // (may be null) and the system's error code (kNoSystemError: none; 0: a write that stored
  // fewer bytes than asked without an error).
  static constexpr int kNoSystemError = -1;
  static Status Failure(const char* text, ErrorKind kind, const PathChar* file, const char* reason,
                        int systemError);
  // The file the cause is about; only the first one named counts, an empty path none.
  Status& About(const PathChar* path);
  // The stored name an entry has, when it cannot be made a path.
  Status& AboutStored(const ShortText& name);
  // The system's error, when the cause holds one (else 0).
  int SystemError() const { return codeKind_ == CodeKind::System ? code_ : 0; }
  // The cause's parts, for a writer that says them in fewer words than Cause: the reason (null
  // when none), and the code (0 when none) with whether it is zlib's.
  const char* Reason() const { return reason_; }
  int Code() const { return code_; }
  bool ZlibCode() const { return codeKind_ == CodeKind::Zlib; }
  // The cause as one line of UTF-8: the file, the words (the reason, the system's words for its
  // error) and the code: "out/a.txt: No space left on device (system error 28)",
  // "out/b.txt: incorrect data check (zlib result -3)". Empty when nothing is known. systemText:
  // the system's words for SystemError(), or null for the code alone. Writes at most cap-1 bytes
  // and a terminating zero.
  void Cause(char* out, size_t cap, const char* systemText = nullptr) const;

 private:
  enum class CodeKind : unsigned char { None, System, Zlib };

  ErrorKind kind_ = ErrorKind::None;
  CodeKind codeKind_ = CodeKind::None;
  bool stored_ = false;  // the file is a stored name: its bytes, their count first
  int code_ = 0;
  const char* reason_ = nullptr;
  size_t size_ = 0;
  size_t fileAt_ = 0;  // where the file's name starts in text_, after the text's end (0: none)
  char text_[kCapacity];
};

}  // namespace lumo
