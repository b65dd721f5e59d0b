// The caption decoration: paints a window's caption bar as a colour gradient, whether the window
// is active or not. The system still draws the frame and the caption buttons.
#pragma once

#include <windows.h>

enum TCaptionGradient : unsigned char { cgNever, cgActive, cgAlways };

class TCaptionControl {
 public:
  TCaptionGradient CaptionGradient = cgAlways;
  // Starts decorating the window (once its handle exists).
  void Attach(HWND window);
  // Paints the caption bar now; active chooses the active or the inactive colours.
  void Paint(HWND window, bool active) const;
  // Paints the bar into `dc` at `cap` (window coordinates for the window's own surface), with
  // the window's text, icon and buttons: a test paints it into a memory bitmap this way.
  void PaintTo(HWND window, HDC dc, const RECT& cap, bool active) const;
  // The caption bar's rectangle in window coordinates (empty without a caption).
  static RECT CaptionRect(HWND window);

 private:
  static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
};
