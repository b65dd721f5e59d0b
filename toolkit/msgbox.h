// The standard boxes: the error box, the confirmation box and the password box. All of them go
// through ShowBox, which a test can answer by installing a hook instead of a person pressing
// buttons.
#pragma once

#include <windows.h>

#include "toolkit/window_names.h"

enum TBoxKind : unsigned char {
  bkError,         // "Erreur", stop icon, "OK"
  bkConfirmation,  // "Confirmation", question icon, "&Oui" (default) and "&Non" (Esc)
  bkPassword,      // "This archive is password protected", masked entry, "OK" and "Annuler"
};

inline constexpr int kPasswordCapacity = 255;  // characters the password entry takes

struct TBoxRequest {
  TBoxKind Kind;
  // The window the box belongs to (disabled while the box waits), or nullptr.
  HWND Owner = nullptr;
  const wchar_t* Text;  // the message (for the password box: its prompt)
  // Password box only: the entry, zero-terminated. Starts empty; holds what was typed when the
  // answer is IDOK and is empty otherwise.
  wchar_t Entry[kPasswordCapacity + 1];
};

// Answers a box instead of showing it: returns IDOK, IDYES, IDNO or IDCANCEL and may fill Entry.
using TBoxHook = int (*)(TBoxRequest& request);
// Installs a hook (nullptr shows the real boxes again); returns the one it replaces.
TBoxHook SetBoxHook(TBoxHook hook);

// The one entry of every box. Returns the button pressed: error box IDOK; confirmation IDYES or
// IDNO (Esc and the close button answer IDNO); password box IDOK or IDCANCEL.
int ShowBox(TBoxRequest& request);

// The box captions and button texts.
inline constexpr wchar_t kErrorCaption[] = LUMO_BOX_ERROR_CAPTION;
inline constexpr wchar_t kConfirmCaption[] = LUMO_BOX_CONFIRM_CAPTION;
inline constexpr wchar_t kPasswordCaption[] = LUMO_BOX_PASSWORD_CAPTION;
inline constexpr wchar_t kPasswordPrompt[] = L"Please enter the password :";

// Helpers over ShowBox; owner: the window the box belongs to.
void ShowError(HWND owner, const wchar_t* text);
bool Confirm(HWND owner, const wchar_t* text);  // true for "&Oui"
// The password box. Fills entry (capacity kPasswordCapacity + 1) with the text typed, or with the
// empty text when the box was cancelled or closed.
void InputPassword(HWND owner, wchar_t* entry);

// Control ids inside the boxes (IDOK, IDYES, IDNO, IDCANCEL for the buttons).
inline constexpr int kBoxIconId = LUMO_ID_BOX_ICON;
inline constexpr int kBoxTextId = LUMO_ID_BOX_TEXT;
inline constexpr int kBoxEntryId = LUMO_ID_BOX_ENTRY;
