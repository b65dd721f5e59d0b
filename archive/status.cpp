#include "archive/status.h"

namespace lumo {

Status::Status() { text_[0] = cause_[0] = 0; }

Status Status::Error(const char* text) {
  Status s;
  s.kind_ = ErrorKind::General;
  s.Append(text);
  return s;
}

static size_t Put(char* to, size_t size, size_t cap, const char* text) {
  while (text && *text && size < cap - 1) to[size++] = *text++;
  to[size] = 0;
  return size;
}

Status& Status::Append(const char* text) {
  size_ = Put(text_, size_, kCapacity, text);
  return *this;
}

Status& Status::AppendPath(const PathChar* path) {
  PathToUtf8(path, text_ + size_, kCapacity - size_);
  while (text_[size_]) ++size_;
  return *this;
}

Status& Status::Because(const char* why) {
  if (!why || !*why) return *this;
  // After the file alone, the reason follows as it would after About.
  if (fileSize_ && causeSize_ == fileSize_) causeSize_ = Put(cause_, causeSize_, kCapacity, ": ");
  causeSize_ = Put(cause_, causeSize_, kCapacity, why);
  return *this;
}

Status& Status::Number(long value) {
  char digits[24];
  char* p = digits + sizeof digits - 1;
  *p = 0;
  unsigned long v = value < 0 ? 0 - static_cast<unsigned long>(value) : value;
  do *--p = static_cast<char>('0' + v % 10);
  while (v /= 10);
  if (value < 0) *--p = '-';
  return Because(p);
}

Status& Status::BecauseSystem(int code) {
  if (code == 0) return Because("fewer bytes stored than asked");
  char text[256];
  SystemErrorText(code, text, sizeof text);
  Because(text);
  Because(" (system error ");
  return Number(code).Because(")");
}

Status& Status::BecauseZlib(int result, const char* message) {
  Because("zlib result ");
  Number(result);
  if (message) Because(": ").Because(message);
  return *this;
}

Status& Status::About(const PathChar* path) {
  if (fileSize_ || !path || !*path) return *this;
  char rest[kCapacity];
  Put(rest, 0, kCapacity, cause_);
  PathToUtf8(path, cause_, kCapacity);
  causeSize_ = 0;
  while (cause_[causeSize_]) ++causeSize_;
  fileSize_ = causeSize_;
  return Because(rest);
}

}  // namespace lumo
