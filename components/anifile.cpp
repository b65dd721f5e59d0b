/*
 * Holds an animation's data and the icons made from it, and shows them. TAniFile keeps its own
 * malloc'd copy of the data, hands it with itself to aniparse::ReadAnimation, which fills the rate
 * tables, and keeps up to kSlots frame icons and a current frame. StepAnimation advances that
 * frame by the per-frame rates and calls OnFrameChange. TAniIcon owns one TAniFile, draws its
 * current frame, repaints when the frame changes and drives StepAnimation from a 20 ms timer while
 * animated.
 */
#include "components/anifile.h"

#include <cstdlib>
#include <cstring>

const wchar_t kStreamReadError[] = L"Erreur de lecture du flux";

namespace {
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerPeriod = 20;
}  // namespace

TAniFile::TAniFile() = default;

TAniFile::~TAniFile() {
  // Every slot, also those after a slot whose icon could not be made.
  DestroyIcons();
  std::free(raw_);
}

void TAniFile::DestroyIcons() {
  for (HICON& icon : icons_) {
    if (icon) DestroyIcon(icon);
    icon = nullptr;
  }
}

// An out-of-range slot is ignored; a zero size leaves the slot empty after destroying its previous
// icon.
void TAniFile::AddFrame(int slot, const uint8_t* image, size_t size) {
  if (slot < 0 || slot >= kSlots) return;
  if (icons_[slot]) DestroyIcon(icons_[slot]);
  // Not shared (as the short form of the call makes them): DestroyIcon must free our frames.
  icons_[slot] = size ? CreateIconFromResourceEx(const_cast<PBYTE>(image), static_cast<DWORD>(size),
                                                 TRUE, 0x30000, 0, 0, LR_DEFAULTSIZE)
                      : nullptr;
}

void TAniFile::DrawTo(TCanvas& canvas, const RECT& rect) {
  // A 32-pixel box passes 0, the icon's own size; any other width draws the icon at that size.
  const int size = rect.right - rect.left;
  if (currentFrame_ >= 0 && currentFrame_ < kSlots)
    canvas.DrawIcon(0, 0, icons_[currentFrame_], size == 32 ? 0 : size);
}

bool TAniFile::Take(const void* data, size_t size) {
  // The copy is made before the old data is freed, so a failed allocation keeps the previous data;
  // a zero size leaves raw_ null.
  uint8_t* copy = nullptr;
  if (size) {
    copy = static_cast<uint8_t*>(std::malloc(size));
    if (!copy) return false;
    std::memcpy(copy, data, size);
  }
  std::free(raw_);
  raw_ = copy;
  rawSize_ = size;
  return true;
}

bool TAniFile::ReadAnimation() {
  return aniparse::ReadAnimation(raw_, rawSize_, tables_, *this) == aniparse::Result::Ok;
}

bool TAniFile::ReadFormData(const void* data, size_t size) {
  // No data means nothing to load and counts as success; OnFrameChange fires only after data was
  // read.
  if (!data) return true;
  if (!Take(data, size) || !ReadAnimation()) return false;
  OnFrameChange(this);
  return true;
}

bool TAniFile::LoadImage(const void* data, size_t size) {
  if (!data) return true;
  return Take(data, size) && ReadAnimation();
}

bool TAniFile::LoadFromFile(const wchar_t* path) {
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  LARGE_INTEGER size;
  // Files of 64 MiB or more are refused; an empty file still gets a one-byte buffer, so a failed
  // allocation can be told apart.
  if (GetFileSizeEx(f, &size) && size.QuadPart < 64 * 1024 * 1024) {
    DWORD n = static_cast<DWORD>(size.QuadPart), got = 0;
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    if (buf && ReadFile(f, buf, n, &got, nullptr) && got == n) ok = LoadImage(buf, n);
    std::free(buf);
  }
  CloseHandle(f);
  return ok;
}

bool TAniFile::SaveToFile(const wchar_t* path) const {
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  bool ok = rawSize_ == 0 ||
            (WriteFile(f, raw_, static_cast<DWORD>(rawSize_), &put, nullptr) && put == rawSize_);
  CloseHandle(f);
  return ok;
}

void TAniFile::TakeDataFrom(const TAniFile* source) {
  // A null source clears both the data and the icons; copying from itself is skipped.
  if (!source) {
    std::free(raw_);
    raw_ = nullptr;
    rawSize_ = 0;
    DestroyIcons();
    return;
  }
  if (source != this) Take(source->raw_, source->rawSize_);
}

void TAniFile::SelectFrame(int index) {
  if (index < 0 || index >= kSlots) index = 0;
  // An out-of-range index or an empty slot falls back to frame 0, and the tick count restarts.
  currentFrame_ = icons_[index] ? index : 0;
  tickCounter_ = 0;
}

void TAniFile::StepAnimation() {
  // Each tick adds 2, and the frame advances once the count exceeds the frame's rate. Example:
  // rate 10 gives counts 2, 4, 6, 8, 10, then 12 on the sixth tick, so the frame lasts 6 ticks of
  // 20 ms. Past the last slot or onto an empty one it wraps to 0.
  tickCounter_ += 2;
  if (tables_.rates[currentFrame_] >= tickCounter_) return;
  tickCounter_ = 0;
  currentFrame_ = currentFrame_ >= kSlots - 1 ? 0 : currentFrame_ + 1;
  if (!icons_[currentFrame_]) currentFrame_ = 0;
  OnFrameChange(this);
}

// ---- TAniIcon ----

TAniIcon::TAniIcon(TComponent* owner) : TCustomControl(owner), image_(new TAniFile) {
  // Every frame change of the image repaints this control.
  image_->OnFrameChange = TNotifyEvent::Bind<&TAniIcon::FrameChanged>(this);
  SetBounds(Left(), Top(), 32, 32);
}

TAniIcon::~TAniIcon() {
  // The window goes first, while WM_DESTROY still reaches this class and stops the timer.
  DestroyHandle();
  delete image_;
}

void TAniIcon::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  p.ClassName = L"SysAnimate32";  // ANIMATE_CLASSW
  p.Caption = nullptr;  // for this class, a clip to open; the text is set once the window exists
}

// The text is set only now, because a caption given at creation would be taken as a clip to open.
void TAniIcon::HandleCreated() {
  SetWindowTextW(hwnd_, KeptText());
  Clip();
}

void TAniIcon::Clip() {
  // The window covers the picture only: what lies beneath the rest of its box (the start of a
  // label beside it) stays visible.
  if (hwnd_) SetWindowRgn(hwnd_, CreateRectRgn(0, 0, size_, size_), TRUE);
}

void TAniIcon::Paint() {
  const RECT r = {0, 0, size_, size_};
  image_->DrawTo(Canvas(), r);
}

void TAniIcon::FrameChanged(TObject*) {
  if (!hwnd_) return;
  InvalidateRect(hwnd_, nullptr, TRUE);
  UpdateWindow(hwnd_);
}

void TAniIcon::SetAniFile(const TAniFile* source) {
  image_->TakeDataFrom(source);
  Invalidate();
}

void TAniIcon::SetAnimated(bool value) {
  // animated_ always records the value; the timer is only started or stopped when the state
  // actually changes.
  animated_ = value;
  if (value == timerRunning_) return;
  if (timerRunning_) {
    KillTimer(Handle(), kTimerId);
    timerRunning_ = false;
  } else {
    SetTimer(Handle(), kTimerId, kTimerPeriod, nullptr);
    timerRunning_ = true;
  }
}

void TAniIcon::SetFrame(int value) {
  image_->SelectFrame(value);
  frame_ = image_->CurrentFrame();
  FrameChanged(this);
}

void TAniIcon::WndProc(TMessage& m) {
  // Timer messages are used up here and never reach the base class.
  if (m.Msg == WM_TIMER) {
    image_->StepAnimation();
    return;
  }
  if (m.Msg == CM_DPICHANGED) {
    // Example: at 144 DPI the picture becomes 32 × 144 / 96 = 48 pixels.
    size_ = MulDiv(32, static_cast<int>(m.WParam), 96);
    Clip();
  }
  if (m.Msg == WM_DESTROY && timerRunning_) {
    KillTimer(hwnd_, kTimerId);
    // A window made again later starts its timer on the next Animated = true.
    timerRunning_ = false;
  }
  TCustomControl::WndProc(m);
}

bool LoadAnimationResource(TAniIcon* icon, const wchar_t* name) {
  size_t size = 0;
  const void* data = ProgramResource(name, &size);
  // Fails when the resource is missing or its data cannot be read.
  return data && icon->AniFile()->ReadFormData(data, size);
}
