// The object is built on the interface's C form (its table of methods written out here), so that
// the questions it does not answer share one function per signature.
#define CINTERFACE
#define CONST_VTABLE
#include "toolkit/accessible.h"

#include <oleacc.h>

#include <initializer_list>

namespace {

// Defined here: the import library would bring its whole table of identifiers.
constexpr IID kIUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIAccessible = {
    0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// What the object needs of oleacc.dll and oleaut32.dll; null until the first question.
struct TOleApi {
  LRESULT(WINAPI* lresultFromObject)(REFIID, WPARAM, LPUNKNOWN);
  HRESULT(WINAPI* objectFromWindow)(HWND, DWORD, REFIID, void**);
  BSTR(WINAPI* allocString)(const OLECHAR*);
} api;

template <class F>
void Find(HMODULE dll, const char* name, F& out) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Loaded for each object made (the DLLs stay: objects handed out use them while tools hold
// them); false when something is missing.
bool LoadApi() {
  HMODULE acc = LoadLibraryExW(L"oleacc.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  HMODULE aut = LoadLibraryExW(L"oleaut32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!acc || !aut) return false;
  Find(aut, "SysAllocString", api.allocString);
  Find(acc, "AccessibleObjectFromWindow", api.objectFromWindow);
  Find(acc, "LresultFromObject", api.lresultFromObject);
  return api.allocString && api.objectFromWindow && api.lresultFromObject;
}

}  // namespace

// One element, the control's client area: no children, no actions, nothing to change.
struct TAccessibleObject {
  IAccessible face;              // first: the interface pointer is the object's address
  LONG refs;                     // one held by the control while it is there
  const TAccessibility* source;  // nullptr once the control or its window is gone
  HWND window;
};

namespace {

// A VARIANT argument lies 4-aligned on a 32-bit stack: said so, the compiler reads it in place
// instead of first copying it to an 8-aligned slot in every method. The same type otherwise.
typedef VARIANT Arg __attribute__((aligned(4)));

TAccessibleObject* Self(IAccessible* face) { return reinterpret_cast<TAccessibleObject*>(face); }

// S_OK when the question is about this element (it has no children) while the control is
// still there.
HRESULT Check(IAccessible* face, const Arg& child) {
  if (!Self(face)->source) return CO_E_OBJNOTCONNECTED;
  return child.vt == VT_I4 && child.lVal == CHILDID_SELF ? S_OK : E_INVALIDARG;
}

// The answer to a question about a number, once Check has passed.
HRESULT Number(VARIANT* out, long value) {
  out->vt = VT_I4;
  out->lVal = value;
  return S_OK;
}

ULONG STDMETHODCALLTYPE AddRef(IAccessible* face) {
  return InterlockedIncrement(&Self(face)->refs);
}

HRESULT STDMETHODCALLTYPE QueryInterface(IAccessible* face, REFIID iid, void** out) {
  for (const IID* ours : {&kIAccessible, &kIDispatch, &kIUnknown})
    if (iid == *ours) {
      *out = face;
      AddRef(face);
      return S_OK;
    }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Release(IAccessible* face) {
  const LONG n = InterlockedDecrement(&Self(face)->refs);
  if (n == 0) delete Self(face);
  return n;
}

// The window's own object (OBJID_WINDOW) is the parent of its client area.
HRESULT STDMETHODCALLTYPE Parent(IAccessible* face, IDispatch** out) {
  if (!Self(face)->source) return CO_E_OBJNOTCONNECTED;
  return api.objectFromWindow(Self(face)->window, static_cast<DWORD>(OBJID_WINDOW), kIDispatch,
                              reinterpret_cast<void**>(out));
}

HRESULT STDMETHODCALLTYPE ChildCount(IAccessible* face, LONG* out) {
  *out = 0;
  return Self(face)->source ? S_OK : CO_E_OBJNOTCONNECTED;
}

HRESULT STDMETHODCALLTYPE Name(IAccessible* face, Arg child, BSTR* out) {
  const HRESULT hr = Check(face, child);
  if (hr != S_OK) return hr;
  *out = api.allocString(Self(face)->source->Name);  // none for no name
  return *out ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE Role(IAccessible* face, Arg child, VARIANT* out) {
  const HRESULT hr = Check(face, child);
  return hr != S_OK ? hr : Number(out, Self(face)->source->Role);
}

HRESULT STDMETHODCALLTYPE State(IAccessible* face, Arg child, VARIANT* out) {
  const HRESULT hr = Check(face, child);
  if (hr != S_OK) return hr;
  const TAccessibleObject* self = Self(face);
  long state = self->source->State();
  if (!IsWindowVisible(self->window)) state |= STATE_SYSTEM_INVISIBLE;
  if (!IsWindowEnabled(self->window)) state |= STATE_SYSTEM_UNAVAILABLE;
  return Number(out, state);
}

HRESULT STDMETHODCALLTYPE Location(IAccessible* face, LONG* x, LONG* y, LONG* w, LONG* h,
                                   Arg child) {
  const HRESULT hr = Check(face, child);
  if (hr != S_OK) return hr;
  RECT r;  // the window is there while the object is connected
  GetWindowRect(Self(face)->window, &r);
  *x = r.left;
  *y = r.top;
  *w = r.right - r.left;
  *h = r.bottom - r.top;
  return S_OK;
}

// Nothing else to read or do: no value, description, help, shortcut, action, selection or
// children to go to, and the control takes no focus. COM's stubs hand every method zeroed
// places for its answers; these leave them so.
constexpr HRESULT kNo = DISP_E_MEMBERNOTFOUND;
HRESULT STDMETHODCALLTYPE NoText(IAccessible*, Arg, BSTR*) { return kNo; }
HRESULT STDMETHODCALLTYPE NoChange(IAccessible*, Arg, BSTR) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE NoElement(IAccessible*, VARIANT*) { return kNo; }
HRESULT STDMETHODCALLTYPE NoChild(IAccessible*, Arg, IDispatch**) { return E_INVALIDARG; }
HRESULT STDMETHODCALLTYPE NoHelpTopic(IAccessible*, BSTR*, Arg, LONG*) { return kNo; }
HRESULT STDMETHODCALLTYPE NoSelect(IAccessible*, LONG, Arg) { return kNo; }
HRESULT STDMETHODCALLTYPE NoNavigate(IAccessible*, LONG, Arg, VARIANT*) { return kNo; }
HRESULT STDMETHODCALLTYPE NoHitTest(IAccessible*, LONG, LONG, VARIANT*) { return kNo; }
HRESULT STDMETHODCALLTYPE NoAction(IAccessible*, Arg) { return kNo; }
// IDispatch: tools call the interface's methods directly.
HRESULT STDMETHODCALLTYPE NoTypeInfoCount(IAccessible*, UINT*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE NoTypeInfo(IAccessible*, UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE NoIds(IAccessible*, REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE NoInvoke(IAccessible*, DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                   EXCEPINFO*, UINT*) {
  return E_NOTIMPL;
}

const IAccessibleVtbl kMethods = {
    .QueryInterface = QueryInterface,
    .AddRef = AddRef,
    .Release = Release,
    .GetTypeInfoCount = NoTypeInfoCount,
    .GetTypeInfo = NoTypeInfo,
    .GetIDsOfNames = NoIds,
    .Invoke = NoInvoke,
    .get_accParent = Parent,
    .get_accChildCount = ChildCount,
    .get_accChild = NoChild,
    .get_accName = Name,
    .get_accValue = NoText,
    .get_accDescription = NoText,
    .get_accRole = Role,
    .get_accState = State,
    .get_accHelp = NoText,
    .get_accHelpTopic = NoHelpTopic,
    .get_accKeyboardShortcut = NoText,
    .get_accFocus = NoElement,
    .get_accSelection = NoElement,
    .get_accDefaultAction = NoText,
    .accSelect = NoSelect,
    .accLocation = Location,
    .accNavigate = NoNavigate,
    .accHitTest = NoHitTest,
    .accDoDefaultAction = NoAction,
    .put_accName = NoChange,
    .put_accValue = NoChange,
};

}  // namespace

bool TAccessibility::Answer(HWND window, TMessage& m) {
  if (m.Msg == WM_NCDESTROY) Disconnect();
  // The id arrives as a 32-bit value in a wider parameter on 64-bit Windows.
  if (m.Msg != WM_GETOBJECT || static_cast<DWORD>(m.LParam) != static_cast<DWORD>(OBJID_CLIENT))
    return false;
  if (!object_) {
    // COM carries the object to the tool, which is another program.
    if (!LoadApi() || !StartCom()) return false;
    object_ = new TAccessibleObject{{&kMethods}, 1, this, window};
  }
  m.Result =
      api.lresultFromObject(kIAccessible, m.WParam, reinterpret_cast<IUnknown*>(&object_->face));
  return true;
}

void TAccessibility::Disconnect() {
  if (!object_) return;
  object_->source = nullptr;
  Release(&object_->face);
  object_ = nullptr;
}
