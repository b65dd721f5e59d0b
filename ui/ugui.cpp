#include "ui/ugui.h"

#include <stdlib.h>

#include "archive/inflate_whole.h"
#include "archive/layout2_extract.h"
#include "archive/web_address.h"
#include "components/anifile.h"
#include "components/execfile.h"
#include "components/led.h"
#include "toolkit/application.h"
#include "toolkit/msgbox.h"
#include "ui/control_ids.h"
#include "ui/launch.h"
#include "ui/ufabout.h"

using namespace lumo;

Tfextract* fextract = nullptr;

void CreateProgramForms() {
  fextract = new Tfextract(nullptr);
  about = new Tabout(nullptr);
  Application.AddForm(*fextract);  // the main form first
  Application.AddForm(*about);
}

void FreeProgramForms() {
  delete about;
  delete fextract;
  about = nullptr;
  fextract = nullptr;
}

namespace {

// The form data of the main window: positions and sizes in pixels, in creation order.
enum Row {
  rTexte,
  rComm,
  rLabel1,
  rRep,
  rButton1,
  rButton2,
  rBweb,
  rBpropos,
  rCecraser,
  rCexec,
  rPanel,
  rBevel1,
  rLabel7,
  rLabel2,
  rLabel4,
  rLED1,
  rLED2,
  rJauge,
  rGanim,
  rFich,
  rPanel1,
  rCount
};

const TControlSpec kRows[] = {
    {ckLabel, -1, -1, LUMO_ID_TEXTE, 8, 8, 265, 57, "texte",
     L"Click on the button \"Extract\" to decompress the files in this archive.", nullptr,
     sfWordWrap},
    // The run-after command; before "Extract to :", which names the folder box right after it.
    {ckLabel, -1, -1, LUMO_ID_COMM, 160, 120, 113, 13, "comm", L"", nullptr, sfEllipsis},
    {ckLabel, -1, -1, LUMO_ID_LABEL1, 8, 72, 51, 13, "Label1", L"Extract &to :", nullptr,
     sfAutoSize},
    // Tab order: the left column (folder, check box), then the buttons from the top.
    {ckEdit, -1, 0, LUMO_ID_REP, 8, 88, 265, 21, "rep", L"C:\\ZUB\\", nullptr, 0},
    {ckButton, -1, 2, LUMO_ID_BUTTON1, 280, 8, 57, 25, "Button1", L"&Extract",
     L"Extract all the files", sfDefault},
    {ckButton, -1, 3, LUMO_ID_BUTTON2, 280, 40, 57, 25, "Button2", L"&Cancel",
     L"Close this archive", sfCancel},
    {ckButton, -1, 4, LUMO_ID_BWEB, 280, 72, 57, 25, "bweb", L"&WEB", L"Connect to homepage", 0},
    {ckButton, -1, 5, LUMO_ID_BPROPOS, 280, 104, 57, 25, "bpropos", L"A&bout",
     L"About this archive", 0},
    {ckCheckBox, -1, 6, LUMO_ID_CECRASER, 32, 0, 193, 17, "cecraser",
     L"Ecraser les fichiers existants.", nullptr, sfHidden},
    {ckCheckBox, -1, 1, LUMO_ID_CEXEC, 8, 120, 145, 17, "cexec", L"Execute &after extraction :",
     nullptr, 0},
    {ckPanel, -1, 7, LUMO_ID_PANEL, 0, 0, 337, 137, "panel", L"", nullptr, sfHidden},
    // The working view, on the panel.
    {ckBevel, rPanel, -1, 0, 8, 8, 329, 121, "Bevel1", nullptr, nullptr, 0},
    {ckLabel, rPanel, -1, LUMO_ID_LABEL7, 56, 24, 116, 13, "Label7", L"Extraction of file named :",
     nullptr, sfAutoSize},
    {ckLabel, rPanel, -1, LUMO_ID_LABEL2, 48, 104, 89, 13, "Label2", L"Extraction finished.",
     nullptr, sfAutoSize},
    {ckLabel, rPanel, -1, LUMO_ID_LABEL4, 208, 104, 67, 13, "Label4", L"Close archive.", nullptr,
     sfAutoSize},
    {ckCustom, rPanel, -1, LUMO_ID_LED1, 24, 104, 12, 13, "LED1", nullptr, nullptr, 0},
    {ckCustom, rPanel, -1, LUMO_ID_LED2, 184, 104, 12, 13, "LED2", nullptr, nullptr, 0},
    {ckProgressBar, rPanel, -1, LUMO_ID_JAUGE, 24, 72, 289, 17, "jauge", nullptr, nullptr,
     sfTaskbar},
    {ckCustom, rPanel, -1, LUMO_ID_GANIM, 16, 16, 41, 41, "ganim", L"Extracting", nullptr, 0},
    {ckCheckBox, rPanel, -1, LUMO_ID_FICH, 56, 40, 265, 17, "fich", L"Archive validation....",
     nullptr, sfLeftText | sfNoTabStop | sfStatusLine},
    {ckPanel, rPanel, -1, LUMO_ID_PANEL1, 304, 32, 17, 25, "Panel1", L"", nullptr, 0},
};
static_assert(sizeof kRows / sizeof kRows[0] == rCount);

// Status texts are ASCII.
void ShowStatusError(const Status& s) {
  wchar_t text[Status::kCapacity];
  int i = 0;
  for (const char* p = s.text(); *p && i < static_cast<int>(Status::kCapacity) - 1; ++p)
    text[i++] = static_cast<unsigned char>(*p);
  text[i] = 0;
  Application.ShowException(text);
}

}  // namespace

Tfextract::Tfextract(TComponent* owner) : TForm(owner, LUMO_CLASS_MAIN) {
  SetName("fextract");
  ClearTrailer(Trailer);
  SetBounds(0, 0, 355, 168);
  Build(kRows, rCount, controls_);
  texte = static_cast<TLabel*>(controls_[rTexte]);
  Label1 = static_cast<TLabel*>(controls_[rLabel1]);
  comm = static_cast<TLabel*>(controls_[rComm]);
  rep = static_cast<TEdit*>(controls_[rRep]);
  Button1 = static_cast<TButton*>(controls_[rButton1]);
  Button2 = static_cast<TButton*>(controls_[rButton2]);
  bweb = static_cast<TButton*>(controls_[rBweb]);
  bpropos = static_cast<TButton*>(controls_[rBpropos]);
  cecraser = static_cast<TCheckBox*>(controls_[rCecraser]);
  cexec = static_cast<TCheckBox*>(controls_[rCexec]);
  panel = static_cast<TPanel*>(controls_[rPanel]);
  Bevel1 = static_cast<TBevel*>(controls_[rBevel1]);
  Label7 = static_cast<TLabel*>(controls_[rLabel7]);
  Label2 = static_cast<TLabel*>(controls_[rLabel2]);
  Label4 = static_cast<TLabel*>(controls_[rLabel4]);
  LED1 = static_cast<TLED*>(controls_[rLED1]);
  LED2 = static_cast<TLED*>(controls_[rLED2]);
  jauge = static_cast<TProgressBar*>(controls_[rJauge]);
  ganim = static_cast<TAniIcon*>(controls_[rGanim]);
  fich = static_cast<TCheckBox*>(controls_[rFich]);
  Panel1 = static_cast<TPanel*>(controls_[rPanel1]);

  Button1->OnClick = TNotifyEvent::Bind<&Tfextract::Button1Click>(this);
  Button2->OnClick = TNotifyEvent::Bind<&Tfextract::Button2Click>(this);
  bweb->OnClick = TNotifyEvent::Bind<&Tfextract::bwebClick>(this);
  bpropos->OnClick = TNotifyEvent::Bind<&Tfextract::bproposClick>(this);
  OnShow = TNotifyEvent::Bind<&Tfextract::Shown>(this);
  OnResize = TNotifyEvent::Bind<&Tfextract::FormResize>(this);

  Tic = new TTimer(this);
  Tic->SetName("Tic");
  Tic->SetEnabled(false);
  Tic->SetInterval(1000);
  Tic->OnTimer = TNotifyEvent::Bind<&Tfextract::TicTimer>(this);

  button.CaptionGradient = cgAlways;

  exec = new TExecFile(this);
  exec->SetName("exec");
  exec->SetAssociate(true);
  exec->SetWait(false);
  exec->OnFail = TNotifyEvent::Bind<&Tfextract::execFail>(this);
}

// The animation is stored deflated; the image is given the animation file's own bytes.
static void LoadStoredAnimation(TAniIcon* icon) {
  size_t storedSize = 0, size = 0;
  const void* stored = ProgramResource(L"ANIFILE_DEFLATED", &storedSize);
  uint8_t* bytes = stored ? InflateWhole(stored, storedSize, &size) : nullptr;
  if (bytes) icon->AniFile()->ReadFormData(bytes, size);
  free(bytes);
}

TControl* Tfextract::CreateCustom(const TControlSpec& row) {
  if (row.Id == LUMO_ID_GANIM) {
    auto* a = new TAniIcon(this);
    a->ControlId = row.Id;
    LoadStoredAnimation(a);
    a->SetAnimated(false);
    a->SetFrame(0);
    return a;
  }
  auto* led = new TLED(this);
  const bool first = row.Id == LUMO_ID_LED1;
  led->Accessible.Name = kRows[first ? rLabel2 : rLabel4].Caption;  // read as its label
  led->ChangeColor(first ? lcYellow : lcGreen);
  return led;
}

void Tfextract::HandleCreated() {
  TForm::HandleCreated();
  button.Attach(hwnd_);
}

bool Tfextract::TextEmpty(ArchiveText which) const {
  return head2_ ? head2_->Text(which).size == 0
                : StoredField(Trailer, static_cast<TrailerField>(which)).empty();
}

int Tfextract::TextOf(ArchiveText which, wchar_t* out, int cap) const {
  ShortText plain;
  const uint8_t* bytes;
  size_t n;
  TextBytes(Trailer, head2_, which, plain, bytes, n);
  int len = CodePageToText(head2_ ? kUtf8CodePage : kAnsiCodePage, bytes, n, out, cap);
  return len < 0 ? 0 : len;
}

bool Tfextract::HasRunCommand() const {
  return head2_ ? head2_->HasRunCommand() : !IsNoneMarker(Trailer.RunCommand);
}

void Tfextract::FormShow(TObject*) {
  Status s = ReadTrailer(Trailer);
  if (!s) {
    ShowStatusError(s);
    return;
  }
  if (!head2_) head2_ = new Layout2Head;
  if (!ReadArchiveHead(Trailer, *head2_)) {
    delete head2_;
    head2_ = nullptr;
  }
  wchar_t text[kLayout2MaxText + 1];
  if (TextEmpty(ArchiveText::Title)) {
    SetCaption(LUMO_DEFAULT_CAPTION);
  } else {
    TextOf(ArchiveText::Title, text, kLayout2MaxText + 1);
    SetCaption(text);
  }
  PathText folder;
  DefaultDestination(Trailer, head2_, folder);
  rep->SetText(folder.c_str());
  if (!TextEmpty(ArchiveText::Description)) {
    TextOf(ArchiveText::Description, text, kLayout2MaxText + 1);
    texte->SetCaption(text);
  }
  cecraser->SetChecked(Trailer.Overwrite != 0);
  // Run-after command.
  if (!HasRunCommand()) {
    cexec->SetVisible(false);
  } else {
    cexec->SetChecked(true);
    TextOf(ArchiveText::RunCommand, text, kLayout2MaxText + 1);
    comm->SetCaption(text);
  }
  if (Trailer.ShowOptions == 0) {
    comm->SetVisible(false);
    cecraser->SetVisible(false);
    cexec->SetVisible(false);
  }
  if (TextEmpty(ArchiveText::WebAddress)) bweb->SetVisible(false);
  FitRunAfter();
}

// A font wider than the one the form was drawn for (a substitute for "MS Sans Serif") would cut
// the check box's text short: the box takes the room it needs from the command beside it.
void Tfextract::FitRunAfter() {
  if (!cexec->HandleAllocated()) return;  // the window is still being made
  HWND h = cexec->Handle();
  RECT r = {0, 0, 0, 0};
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, cexec->Font());
  DrawTextW(dc, cexec->KeptText(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  const int need = r.right + Scale(13 + 4);  // the tick box and the gap after it
  if (need <= cexec->Width()) return;
  const int right = comm->Left() + comm->Width(), left = cexec->Left() + need + Scale(7);
  cexec->SetWidth(need);
  comm->SetBounds(left, comm->Top(), right > left ? right - left : 0, comm->Height());
}

// The command line's destination and /NORUN, over what the archive says.
void Tfextract::Shown(TObject* sender) {
  FormShow(sender);
  if (!Launch.dest.empty()) rep->SetText(Launch.dest.c_str());
  if (Launch.noRun) cexec->SetChecked(false);
}

void Tfextract::FormResize(TObject*) {
  // Height first, then width, each a resize of its own (as the form was described): the nested
  // run of this handler that each one causes finds nothing left to change, which ends it.
  SetBounds(Left(), Top(), Width(), OuterHeight());
  SetBounds(Left(), Top(), OuterWidth(), OuterHeight());
  FitRunAfter();  // after a change of DPI, the rows are back at their scaled places
}

// The commands belong to the idle view: a hidden or covered button answers no accelerator key.
void Tfextract::Button1Click(TObject*) {
  if (panel->Visible()) return;
  // An encrypted archive asks as a gated one does; its password opens the key instead.
  if (AsksPassword(Trailer, head2_)) {
    wchar_t entry[kPasswordCapacity + 1];
    if (Launch.passwordFile.empty())
      InputPassword(BoxOwner(), entry);
    else
      ReadPasswordFile(Launch.passwordFile.c_str(), entry);
    // Layout 2 keeps the password in UTF-8, so that it matches whatever the ANSI code page.
    bool accepted = PasswordOpens(Trailer, head2_, entry);
    SecureZeroMemory(entry, sizeof entry);
    if (!accepted) {
      Outcome = kExitPassword;
      LogLine("failed", nullptr, "password");
      ShowError(BoxOwner(), L"Sorry, incorrect password !");
      Application.Terminate();
      return;
    }
  }
  PathText folder;
  DestinationFolder(folder);
  MakeDestination(folder);
  Button1->SetVisible(false);
  Button2->SetVisible(false);
  ganim->SetAnimated(true);
  panel->SetVisible(true);
  Tic->SetEnabled(true);
}

void Tfextract::Button2Click(TObject*) {
  if (panel->Visible()) return;
  if (Confirm(BoxOwner(), L"Close this archive ?")) Application.Terminate();
}

void Tfextract::bwebClick(TObject*) {
  if (panel->Visible() || !bweb->Visible()) return;
  // A host name without scheme ("www.example.org") is opened as http; the web opener refuses
  // anything else that is not a web address before it reaches the shell.
  const uint8_t* address;
  size_t n;
  ShortText plain;
  TextBytes(Trailer, head2_, ArchiveText::WebAddress, plain, address, n);
  static const wchar_t kHttp[] = L"http://";
  wchar_t url[7 + kLayout2MaxText + 1];
  static_assert(sizeof url / sizeof url[0] <= TGoToWeb::kCapacity, "every address fits");
  size_t scheme = IsHostNameAddress(address, n) ? 7 : 0;
  for (size_t i = 0; i < scheme; ++i) url[i] = kHttp[i];
  TextOf(ArchiveText::WebAddress, url + scheme, kLayout2MaxText + 1);
  gweb.SetUrl(url);
  if (!gweb.Open()) ShowError(BoxOwner(), L"Cannot execute the WEB explorer !");
}

void Tfextract::bproposClick(TObject*) {
  if (panel->Visible()) return;
  wchar_t text[kLayout2MaxText + 1];
  if (TextOf(ArchiveText::AboutText, text, kLayout2MaxText + 1) == 0)
    about->tex->SetCaption(L"Download Lumo Wizard on Internet !");
  else
    about->tex->SetCaption(text);
  // No address but the archive's own is shown to its recipients.
  TextOf(ArchiveText::WebAddress, text, kLayout2MaxText + 1);
  about->Label3->SetCaption(text);
  about->Show();
}

void Tfextract::TicTimer(TObject*) {
  Tic->SetEnabled(false);
  Status s = ReadTrailer(Trailer);
  if (s) s = RunExtraction(Trailer, LoggedHooks(*this));
  ForgetArchiveKey();
  if (!s) {
    Outcome = kExitFailed;
    LogFailure(s);
    Application.TaskbarError();
    ShowError(BoxOwner(), L"Cannot extract the files !");
    Application.Terminate();
  }
}

void Tfextract::execFail(TObject*) { ShowError(BoxOwner(), L"Error executing the file !"); }

void Tfextract::DestinationFolder(PathText& out) {
  wchar_t text[PathText::kCapacity];
  int n = rep->GetText(text, PathText::kCapacity);
  if (rep->HandleAllocated()) n = GetWindowTextLengthW(rep->Handle());
  // A folder typed longer than a path can hold comes back marked as overflowed (never cut to a
  // shorter, different folder).
  out.Clear();
  out.Append(text, static_cast<size_t>(n));
}

void Tfextract::ShowStatus(const PathChar* name) {
  fich->SetCaptionNow(name);
  PeekQueue();
}

void Tfextract::ShowProgress(int percent) {
  jauge->SetPosition(percent);
  PeekQueue();
}

bool Tfextract::CompletionActions(const SettingsTrailer& runCopy) {
  Outcome = kExitDone;
  LED1->Toggle();
  if (!cexec->Checked()) return true;
  LED2->Toggle();
  PathText folder;
  DestinationFolder(folder);
  if (!StartRunAfter(*exec, folder, runCopy, head2_))
    ShowError(BoxOwner(), L"Cannot execute the file !");
  return true;
}

void Tfextract::RequestEnd() { Application.Terminate(); }
