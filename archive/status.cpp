#include "archive/status.h"

namespace lumo {

Status::Status() { text_[0] = 0; }

Status Status::Error(const char* text) {
  Status s;
  s.kind_ = ErrorKind::General;
  s.Append(text);
  return s;
}

Status& Status::Append(const char* text) {
  while (text && *text && size_ < kCapacity - 1) text_[size_++] = *text++;
  text_[size_] = 0;
  return *this;
}

Status& Status::AppendPath(const PathChar* path) {
  PathToUtf8(path, text_ + size_, kCapacity - size_);
  while (text_[size_]) ++size_;
  return *this;
}

}  // namespace lumo
