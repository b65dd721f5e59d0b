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
  s.reason_ = reason;
  if (systemError != kNoSystemError) s.BecauseSystem(systemError);
  s.About(file);
  return s;
}

Status& Status::About(const PathChar* path) {
  if (fileAt_ || !path || !*path || size_ + 2 >= kCapacity) return *this;
  fileAt_ = size_ + 1;
  PathToUtf8(path, text_ + fileAt_, kCapacity - fileAt_);
  return *this;
}

Status& Status::AboutStored(const ShortText& name) {
  if (fileAt_ || size_ + 2 + name.size() >= kCapacity) return *this;
  fileAt_ = size_ + 1;
  stored_ = true;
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
      const char one[2] = {static_cast<char>(c), 0};
      const char code[5] = {'\\', 'x', "0123456789abcdef"[c >> 4], "0123456789abcdef"[c & 15], 0};
      line.Put(c >= 0x20 && c < 0x7F ? one : code);
    }
    line.Put("\"");
  } else if (fileAt_) {
    line.Put(text_ + fileAt_);
  }
  const char* reason = codeKind_ == CodeKind::Zlib ? nullptr : reason_;
  if (codeKind_ == CodeKind::System && code_ == 0) reason = "fewer bytes stored than asked";
  const bool more = reason || codeKind_ != CodeKind::None;
  if (line.n && more) line.Put(": ");
  line.Put(reason);
  if (codeKind_ == CodeKind::Zlib) {
    line.Put("zlib result ");
    line.Number(code_);
    if (reason_) line.Put(": ");
    line.Put(reason_);
  } else if (codeKind_ == CodeKind::System && code_) {
    if (reason) line.Put(": ");
    line.Put(systemText);
    line.Put(systemText && *systemText ? " (system error " : "system error ");
    line.Number(code_);
    if (systemText && *systemText) line.Put(")");
  }
}

}  // namespace lumo
