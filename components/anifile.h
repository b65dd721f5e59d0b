// TAniFile: one Windows animated icon (RIFF "ACON"), decoded into icons once and stepped by
// a timer. TAniIcon: the windowed control that shows and plays it.
//
// LoadAnimationResource() below reads an animation stored as is under a raw-data resource name
// (the tests' ANIFILE_DATA); the program itself stores it deflated and inflates it first.
#pragma once

#include "components/aniparse.h"
#include "toolkit/control.h"

// The stream read error of a read that runs out of bytes.
extern const wchar_t kStreamReadError[];  // "Erreur de lecture du flux"

class TAniFile : public TGraphic, private aniparse::FrameSink {
 public:
  static constexpr int kSlots = aniparse::kMaxFrames;

  TAniFile();
  ~TAniFile() override;

  // Draws the current frame at the canvas origin: at its standard size when the rectangle is
  // 32 wide, else as wide and high as the rectangle (a higher DPI). An empty slot draws nothing.
  void DrawTo(TCanvas& canvas, const RECT& rect) override;
  bool IsEmpty() const override { return false; }
  int ImageWidth() const override { return 32; }
  int ImageHeight() const override { return 32; }
  void SetImageWidth(int) {}
  void SetImageHeight(int) {}

  // The form-data road: keeps a copy of the bytes, reads them, then raises OnFrameChange.
  // False on a stream read error (kStreamReadError); what was read before it stays.
  // Null data: nothing happens.
  bool ReadFormData(const void* data, size_t size);
  // As ReadFormData, without OnFrameChange.
  bool LoadImage(const void* data, size_t size);
  bool LoadFromFile(const wchar_t* path);
  // The bytes as last read or loaded, unchanged.
  const uint8_t* Data() const { return raw_; }
  size_t DataSize() const { return rawSize_; }
  bool SaveToFile(const wchar_t* path) const;

  // Copies the source's bytes (the frames shown stay those read before); with no source,
  // drops the bytes and every frame.
  void TakeDataFrom(const TAniFile* source);
  // Makes `index` current (0 when out of 0..63 or its slot is empty) and restarts its time.
  void SelectFrame(int index);
  // One timer step: 2 rate units; a frame of rate r stays r div 2 + 1 steps.
  void StepAnimation();

  HICON Icon(int slot) const { return (slot >= 0 && slot < kSlots) ? icons_[slot] : nullptr; }
  int CurrentFrame() const { return currentFrame_; }
  int TickCounter() const { return tickCounter_; }
  int32_t Rate(int slot) const { return tables_.rates[slot & 127]; }
  int32_t Sequence(int i) const { return tables_.sequence[i & 127]; }
  int32_t HeaderField(int i) const { return tables_.header[i % aniparse::kHeaderFields]; }

  TNotifyEvent OnFrameChange;

 private:
  bool Take(const void* data, size_t size);
  bool ReadAnimation();
  void DestroyIcons();
  void ClearFrames() override { DestroyIcons(); }
  void AddFrame(int slot, const uint8_t* image, size_t size) override;
  void FramesDone() override {
    currentFrame_ = 0;
    tickCounter_ = 0;
  }

  HICON icons_[kSlots] = {};
  aniparse::Tables tables_ = {};
  uint8_t* raw_ = nullptr;
  size_t rawSize_ = 0;
  int currentFrame_ = 0;
  int tickCounter_ = 0;
};

class TAniIcon : public TCustomControl {
 public:
  explicit TAniIcon(TComponent* owner);
  ~TAniIcon() override;

  TAniFile* AniFile() const { return image_; }
  // Copies the given image's bytes (see TAniFile::TakeDataFrom) and repaints later.
  void SetAniFile(const TAniFile* source);
  bool Animated() const { return animated_; }
  // True starts timer 1 (20 ms), creating the window when needed; false stops it.
  void SetAnimated(bool value);
  int Frame() const { return frame_; }
  void SetFrame(int value);
  bool TimerRunning() const { return timerRunning_; }

  // Repaints at once (invalidate and update); nothing without a window.
  void FrameChanged(TObject* sender);
  void WndProc(TMessage& m) override;

 protected:
  void Paint() override;
  // A window of the system's animation class, so that assistive tools read it as an animation;
  // the control paints it itself.
  void CreateParams(TCreateParams& p) override;
  void HandleCreated() override;
  bool PaintsItself() const override { return true; }

 private:
  void Clip();
  TAniFile* image_;
  int size_ = 32;  // the picture's side on screen, at the DPI of the control's form
  bool animated_ = false;
  bool timerRunning_ = false;
  int frame_ = 0;
};

// Reads the RCDATA resource `name` of the program into `icon` as form data.
// False when it is missing or does not read.
bool LoadAnimationResource(TAniIcon* icon, const wchar_t* name = L"ANIFILE_DATA");
