// The main window: idle view (description, destination folder, options, four buttons) and the
// working view shown while the archive is extracted.
#pragma once

#include "archive/extraction.h"
#include "archive/layout2.h"
#include "archive/trailer.h"
#include "toolkit/caption.h"
#include "toolkit/extctrls.h"
#include "toolkit/forms.h"
#include "toolkit/stdctrls.h"
#include "toolkit/webopen.h"

class TLED;
class TAniIcon;
class TExecFile;

class Tfextract : public TForm, public lumo::ExtractionHooks {
 public:
  explicit Tfextract(TComponent* owner);

  // Controls, by their form names.
  TLabel* texte;
  TLabel* Label1;
  TLabel* comm;
  TEdit* rep;
  TButton* Button1;
  TButton* Button2;
  TButton* bweb;
  TButton* bpropos;
  TCheckBox* cecraser;
  TCheckBox* cexec;
  TPanel* panel;
  TBevel* Bevel1;
  TLabel* Label7;
  TLabel* Label2;
  TLabel* Label4;
  TLED* LED1;
  TLED* LED2;
  TProgressBar* jauge;
  TAniIcon* ganim;
  TCheckBox* fich;
  TPanel* Panel1;
  // Components without a window.
  TTimer* Tic;
  TCaptionControl button;
  TGoToWeb gweb;
  TExecFile* exec;

  // The window's copy of the settings record.
  lumo::SettingsTrailer Trailer;

  void FormShow(TObject* sender);
  void Shown(TObject* sender);  // FormShow, then the command line's settings
  void FormResize(TObject* sender);
  void Button1Click(TObject* sender);
  void Button2Click(TObject* sender);
  void bwebClick(TObject* sender);
  void bproposClick(TObject* sender);
  void TicTimer(TObject* sender);
  void execFail(TObject* sender);

  // The run's five points of contact.
  void DestinationFolder(lumo::PathText& out) override;
  void ShowStatus(const lumo::PathChar* name) override;
  void ShowProgress(int percent) override;
  bool CompletionActions(const lumo::SettingsTrailer& runCopy) override;
  void RequestEnd() override;

 protected:
  TControl* CreateCustom(const TControlSpec& row) override;
  void HandleCreated() override;

 private:
  static constexpr int kControls = 21;
  TControl* controls_[kControls];
  // The archive's layout-2 head, when its body has one: the texts come from there, in UTF-8.
  lumo::Layout2Head* head2_ = nullptr;

  bool TextEmpty(lumo::ArchiveText which) const;
  // The archive's text as window text; writes at most cap - 1 characters and a zero, returns
  // how many.
  int TextOf(lumo::ArchiveText which, wchar_t* out, int cap) const;
  bool HasRunCommand() const;
  // Gives the run-after check box the room its text needs, from the command beside it.
  void FitRunAfter();
};

extern Tfextract* fextract;

// The program's two forms: made and given to the application (the main window first), and
// freed.
void CreateProgramForms();
void FreeProgramForms();
