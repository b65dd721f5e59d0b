/*
 * Holds an error's text and, just past the text's terminating zero, the file its cause is about,
 * and puts that cause into one line through Cause. Once About or AboutStored names a file, Append
 * and AppendPath add no more text.
 */
#include "archive/status.h"

namespace lumo {

Status::Status() { text_[0] = 0; }

Status Status::Error(const char* text) {
  Status s;
  s.kind_ = ErrorKind::General;
  s.Append(text);
  return s;
}

// The text ends before the cause's file, once one is named.
Status& Status::Append(const char* text) {
  // Once a file is named, size_ already equals fileAt_ - 1, so nothing is added; otherwise the
  // last byte is kept for the zero.
  const size_t end = fileAt_ ? fileAt_ - 1 : kCapacity - 1;
  while (text && *text && size_ < end) text_[size_++] = *text++;
  text_[size_] = 0;
  return *this;
}

Status& Status::AppendPath(const PathChar* path) {
  if (fileAt_) return *this;
  PathToUtf8(path, text_ + size_, kCapacity - size_);
  while (text_[size_]) ++size_;
  return *this;
}

Status Status::Failure(const char* text, ErrorKind kind, const PathChar* file, const char* reason,
                       int systemError) {
  Status s = Error(text);
  s.kind_ = kind;
  // A systemError of 0 means a short write: the given reason is replaced by "short write", and
  // Cause later leaves the zero code out.
  s.reason_ = systemError == 0 ? "short write" : reason;
  if (systemError != kNoSystemError) s.BecauseSystem(systemError);
  s.About(file);
  return s;
}

Status& Status::About(const PathChar* path) {
  // The name starts at size_ + 1, so the text's zero stays between them; a null or empty path
  // names nothing.
  if (fileAt_ || !path || !*path || size_ + 2 >= kCapacity) return *this;
  fileAt_ = size_ + 1;
  PathToUtf8(path, text_ + fileAt_, kCapacity - fileAt_);
  return *this;
}

Status& Status::AboutStored(const ShortText& name) {
  if (fileAt_ || size_ + 2 + name.size() >= kCapacity) return *this;
  fileAt_ = size_ + 1;
  stored_ = true;
  // The count goes in the first byte and the raw bytes follow it, with no zero after them; Cause
  // reads that count back.
  text_[fileAt_] = static_cast<char>(name.size());
  for (size_t i = 0; i < name.size(); ++i) text_[fileAt_ + 1 + i] = static_cast<char>(name[i]);
  return *this;
}

namespace {

// Text put into a buffer of fixed capacity, cut where it is full.
struct Line {
  char* out;
  size_t cap, n;
  void Put(const char* s) {
    while (s && *s && n + 1 < cap) out[n++] = *s++;
    out[n] = 0;
  }
  void Number(int value) {
    char digits[16];
    char* p = digits + sizeof digits - 1;
    *p = 0;
    // The magnitude is taken in unsigned arithmetic, so INT_MIN needs no special case; -28 gives
    // "-28".
    unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do *--p = static_cast<char>('0' + v % 10);
    while (v /= 10);
    if (value < 0) *--p = '-';
    Put(p);
  }
};

}  // namespace

void Status::Cause(char* out, size_t cap, const char* systemText) const {
  if (cap == 0) return;
  Line line{out, cap, 0};
  out[0] = 0;
  if (stored_) {
    // The stored bytes, what is not ASCII as \xNN.
    line.Put("the stored name \"");
    const uint8_t* name = reinterpret_cast<const uint8_t*>(text_ + fileAt_);
    for (size_t i = 1; i <= name[0]; ++i) {
      const uint8_t c = name[i];
      char shown[5] = {static_cast<char>(c), 0, 0, 0, 0};
      // A byte outside printable ASCII is shown as four characters: 0xE9 becomes \xe9.
      if (c < 0x20 || c >= 0x7F) {
        shown[0] = '\\';
        shown[1] = 'x';
        shown[2] = "0123456789abcdef"[c >> 4];
        shown[3] = "0123456789abcdef"[c & 15];
      }
      line.Put(shown);
    }
    line.Put("\"");
  } else if (fileAt_) {
    line.Put(text_ + fileAt_);
  }
  // The words (a reason, the system's), then the code.
  const bool system = codeKind_ == CodeKind::System;
  const char* words[2] = {reason_, system && code_ ? systemText : nullptr};
  for (const char* w : words) {
    if (!w || !*w) continue;
    if (line.n) line.Put(": ");
    line.Put(w);
  }
  // A zero code is never shown, so a short write (system code 0) ends with its reason alone.
  if (codeKind_ == CodeKind::None || !code_) return;
  line.Put(line.n ? " (" : "(");
  line.Put(system ? "system error " : "zlib result ");
  line.Number(code_);
  line.Put(")");
}

}  // namespace lumo
