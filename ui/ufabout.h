// The about box: the archive's about text and a notice about the archive builder.
#pragma once

#include "toolkit/caption.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"

class Tabout : public TForm {
 public:
  explicit Tabout(TComponent* owner);

  TLabel* tex;
  TLabel* Label1;
  TBevel* Bevel1;
  TLabel* Label3;
  TButton* mbok;
  TCaptionControl button;

  void mbokClick(TObject* sender);

 protected:
  void HandleCreated() override;

 private:
  TControl* controls_[5];
};

extern Tabout* about;
