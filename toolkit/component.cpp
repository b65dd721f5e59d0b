/*
 * Provides a malloc-backed pointer list and components that own what is created with them. A
 * component built with an owner joins the owner's list and inherits its design state. Destroying a
 * component deletes its owned components newest first, then removes it from its own owner's list.
 */
#include "toolkit/component.h"

#include <cstdlib>
#include <cstring>

TList::~TList() { std::free(items_); }

bool TList::Add(void* p) {
  if (count_ == capacity_) {
    // Capacity grows 8, 16, 32 and so on. If realloc fails, the old block, count and capacity are
    // all kept.
    int cap = capacity_ ? capacity_ * 2 : 8;
    void** grown =
        static_cast<void**>(std::realloc(items_, sizeof(void*) * static_cast<size_t>(cap)));
    if (!grown) return false;
    items_ = grown;
    capacity_ = cap;
  }
  items_[count_++] = p;
  return true;
}

int TList::IndexOf(const void* p) const {
  for (int i = 0; i < count_; ++i)
    if (items_[i] == p) return i;
  return -1;
}

void TList::Delete(int i) {
  if (i < 0 || i >= count_) return;
  std::memmove(items_ + i, items_ + i + 1, sizeof(void*) * static_cast<size_t>(count_ - i - 1));
  --count_;
}

int TList::Remove(const void* p) {
  int i = IndexOf(p);
  Delete(i);
  return i;
}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) {
    owner_->components_.Add(this);
    if (owner_->Designing()) state_ |= csDesigning;
  }
}

TComponent::~TComponent() {
  // Last created first, as a form tears down its controls.
  while (components_.Count() > 0) {
    TComponent* c = Components(components_.Count() - 1);
    components_.Delete(components_.Count() - 1);
    // owner_ is cleared first, so the child's destructor does not try to remove itself from the
    // list being emptied.
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) owner_->components_.Remove(this);
}

void TComponent::SetDesigning(bool on) {
  if (on)
    state_ |= csDesigning;
  else
    state_ &= static_cast<uint8_t>(~csDesigning);
  for (int i = 0; i < components_.Count(); ++i) Components(i)->SetDesigning(on);
}
