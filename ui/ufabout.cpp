/*
 * Builds the about dialog from a five-row control table, keeps typed pointers to the made
 * controls, and closes it from its OK button. The main form's About handler fills tex and Label3
 * before showing it.
 */
#include "ui/ufabout.h"

#include "ui/control_ids.h"

Tabout* about = nullptr;

namespace {

const TControlSpec kRows[] = {
    {ckLabel, -1, -1, LUMO_ID_TEX, 16, 8, 265, 49, "tex", L"", nullptr, sfWordWrap},
    // Two short lines: they must not wrap onto the address below in any font.
    {ckLabel, -1, -1, LUMO_ID_ABOUT_LABEL1, 56, 88, 185, 33, "Label1",
     L"Made with Lumo 1.0,\na self-extracting archive.", nullptr, sfWordWrap | sfCentered},
    {ckBevel, -1, -1, 0, 0, 144, 297, 9, "Bevel1", nullptr, nullptr, sfTopLine},
    // The archive's own web address, or nothing (bproposClick fills it).
    {ckLabel, -1, -1, LUMO_ID_LABEL3, 0, 120, 297, 17, "Label3", L"", nullptr, sfCentered},
    {ckButton, -1, 0, LUMO_ID_MBOK, 104, 152, 81, 25, "mbok", L"&Ok", nullptr,
     sfDefault | sfCancel},
};

}  // namespace

Tabout::Tabout(TComponent* owner) : TForm(owner, LUMO_CLASS_ABOUT) {
  SetName("about");
  BorderStyle = bsDialog;
  StayOnTop = true;
  SetClientSize(298, 180);
  SetCaption(LUMO_ABOUT_CAPTION);
  // Build fills controls_ in kRows order, so the casts below rely on that order; adding or moving
  // a row means changing the count and indices together.
  Build(kRows, 5, controls_);
  tex = static_cast<TLabel*>(controls_[0]);
  Label1 = static_cast<TLabel*>(controls_[1]);
  Bevel1 = static_cast<TBevel*>(controls_[2]);
  Label3 = static_cast<TLabel*>(controls_[3]);
  mbok = static_cast<TButton*>(controls_[4]);
  mbok->OnClick = TNotifyEvent::Bind<&Tabout::mbokClick>(this);
  button.CaptionGradient = cgAlways;
}

void Tabout::HandleCreated() {
  TForm::HandleCreated();
  // The caption control needs the window handle, so it is attached only after the base class has
  // created one.
  button.Attach(hwnd_);
}

void Tabout::mbokClick(TObject*) { Close(); }
