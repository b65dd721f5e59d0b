// The root of our toolkit: objects, notify events, a pointer list and components with owners.
#pragma once

#include <cstddef>
#include <cstdint>

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

// A notification with its sender: a plain function with a context pointer, or a member
// function bound to its object (TNotifyEvent::Bind<&TForm1::Button1Click>(this)).
// No std::function: this stays two pointers and needs nothing from libstdc++.
struct TNotifyEvent {
  using Fn = void (*)(void* context, TObject* sender);
  Fn fn = nullptr;
  void* context = nullptr;

  constexpr TNotifyEvent() = default;
  constexpr TNotifyEvent(Fn f, void* c) : fn(f), context(c) {}

  template <auto Method, class T>
  static TNotifyEvent Bind(T* object) {
    return TNotifyEvent([](void* c, TObject* s) { (static_cast<T*>(c)->*Method)(s); }, object);
  }
  explicit operator bool() const { return fn != nullptr; }
  void operator()(TObject* sender) const {
    if (fn) fn(context, sender);
  }
};

// A growable array of pointers (malloc-based, so no exception paths are pulled in).
class TList {
 public:
  TList() = default;
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;
  ~TList();
  int Count() const { return count_; }
  void* Items(int i) const { return (i >= 0 && i < count_) ? items_[i] : nullptr; }
  bool Add(void* p);  // false when memory runs out; the list is then unchanged
  int IndexOf(const void* p) const;
  void Delete(int i);
  int Remove(const void* p);  // the index it had, or -1

 private:
  void** items_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
};

enum TComponentStateFlag : uint8_t {
  csDesigning = 1,  // being edited in a form designer: some controls draw later and stay quiet
};

// A component belongs to its owner, which deletes it (create owned components with new).
// Components without an owner belong to whoever created them.
class TComponent : public TObject {
 public:
  explicit TComponent(TComponent* owner);
  ~TComponent() override;

  TComponent* Owner() const { return owner_; }
  // The name is not copied: it points to a text that lives as long as the component
  // (form tables hold them as literals).
  const char* Name() const { return name_ ? name_ : ""; }
  void SetName(const char* name) { name_ = name; }

  int ComponentCount() const { return components_.Count(); }
  TComponent* Components(int i) const { return static_cast<TComponent*>(components_.Items(i)); }

  uint8_t ComponentState() const { return state_; }
  bool Designing() const { return (state_ & csDesigning) != 0; }
  // Marks or clears the design state of this component and everything it owns.
  void SetDesigning(bool on);

 protected:
  uint8_t state_ = 0;

 private:
  TComponent* owner_;
  const char* name_ = nullptr;
  TList components_;
};
