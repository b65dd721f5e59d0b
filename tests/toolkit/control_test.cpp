// The toolkit base that the components stand on: lazy windows, painting into memory
// bitmaps, notifications to windowless children.
#include <gtest/gtest.h>

#include "tests/support/host_window.h"
#include "tests/support/memory_bitmap.h"
#include "toolkit/control.h"

using lumo::test::HostWindow;
using lumo::test::MemoryBitmap;

namespace {

// Box is a windowed custom control whose Paint counts its calls and fills the square from (2,2) up
// to but not including (6,6) in blue; the tests read that count and that square to see that its
// own paint ran.
class Box : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  int paints = 0;

 protected:
  void Paint() override {
    ++paints;
    Canvas().SetBrushColor(clBlue);
    RECT r = {2, 2, 6, 6};
    Canvas().FillRect(r);
  }
};

// Dot is a windowless control that fills its whole client rectangle red and counts the
// CM_ENABLEDCHANGED and CM_PARENTCOLORCHANGED messages that reach it.
class Dot : public TGraphicControl {
 public:
  explicit Dot(TComponent* owner) : TGraphicControl(owner) { ControlStyle |= csOpaque; }
  int enabledChanges = 0, parentColorChanges = 0;
  // Counting happens before the base WndProc, so the base still handles every message and the
  // counts only observe.
  void WndProc(TMessage& m) override {
    if (m.Msg == CM_ENABLEDCHANGED) ++enabledChanges;
    if (m.Msg == CM_PARENTCOLORCHANGED) ++parentColorChanges;
    TGraphicControl::WndProc(m);
  }

 protected:
  void Paint() override {
    RECT r = ClientRect();
    Canvas().SetBrushColor(clRed);
    Canvas().FillRect(r);
  }
};

// Asking the inner control for its Handle is what triggers creation: the parent's window has to
// exist first, so it is made on the way, and the child's window then sits inside it.
TEST(Toolkit, WindowsAreCreatedParentsFirstWhenAHandleIsAsked) {
  TComponent owner(nullptr);
  auto* top = new Box(&owner);
  top->SetBounds(0, 0, 100, 80);
  top->SetVisible(false);
  auto* inner = new Box(&owner);
  inner->SetParent(top);
  inner->SetBounds(10, 10, 40, 40);
  EXPECT_FALSE(top->HandleAllocated());
  HWND h = inner->Handle();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(top->HandleAllocated());
  EXPECT_EQ(GetParent(h), top->Handle());
  // A child placed on a parent that has its window gets its own at once.
  auto* late = new Box(&owner);
  late->SetParent(top);
  EXPECT_TRUE(late->HandleAllocated());
  EXPECT_EQ(GetParent(late->Handle()), top->Handle());
  // Destroying the parent window clears the children's handles too.
  top->DestroyHandle();
  EXPECT_FALSE(inner->HandleAllocated());
  EXPECT_FALSE(late->HandleAllocated());
}

// The bitmap starts green and the 20x20 box is drawn at (5,5), covering 5..24. Box pixel (2,2)
// lands at (7,7), which is blue. Dot at (10,10), 3 wide, covers 15..17, so (15,15) is red and
// (18,18) is box background again.
TEST(Toolkit, PaintToDrawsOwnPaintAndWindowlessChildren) {
  TComponent owner(nullptr);
  auto* box = new Box(&owner);
  box->SetColor(clWhite);
  box->SetBounds(0, 0, 20, 20);
  auto* dot = new Dot(&owner);
  dot->SetParent(box);
  dot->SetBounds(10, 10, 3, 3);
  MemoryBitmap bmp(30, 30, RGB(0, 255, 0));
  box->PaintTo(bmp.dc(), 5, 5);
  EXPECT_EQ(bmp.Pixel(4, 4), RGB(0, 255, 0)) << "outside the control";
  EXPECT_EQ(bmp.Pixel(5, 5), RGB(255, 255, 255)) << "background";
  EXPECT_EQ(bmp.Pixel(7, 7), RGB(0, 0, 255)) << "own paint";
  EXPECT_EQ(bmp.Pixel(15, 15), RGB(255, 0, 0)) << "windowless child";
  EXPECT_EQ(bmp.Pixel(18, 18), RGB(255, 255, 255)) << "after the child";
  EXPECT_EQ(box->paints, 1);
  EXPECT_FALSE(box->HandleAllocated()) << "painting into a bitmap needs no window";
}

// The first parent-colour notice comes from SetParent alone. Each later SetColor on the parent
// sends another, and Dot takes the parent's colour. A second SetEnabled(false) that changes
// nothing sends no further notice.
TEST(Toolkit, WindowlessChildrenHearOfParentColourAndEnabledChanges) {
  TComponent owner(nullptr);
  auto* box = new Box(&owner);
  box->SetColor(clTeal);
  auto* dot = new Dot(&owner);
  dot->SetParent(box);
  EXPECT_EQ(dot->parentColorChanges, 1) << "placing it on a parent";
  EXPECT_EQ(dot->Color(), clTeal);
  box->SetColor(clSilver);
  EXPECT_EQ(dot->parentColorChanges, 2);
  EXPECT_EQ(dot->Color(), clSilver);
  dot->SetEnabled(false);
  dot->SetEnabled(false);
  EXPECT_EQ(dot->enabledChanges, 1);
}

// PaintNow reports false both without a parent and while the parent has no window, and it must not
// create that window. Only after box->Handle() does it draw, and red at (21,21) falls inside the
// 4x4 dot at (20,20).
TEST(Toolkit, PaintNowDrawsOnTheParentWindowAtOnce) {
  TComponent owner(nullptr);
  auto* box = new HostWindow(&owner);
  box->SetColor(clWhite);
  auto* dot = new Dot(&owner);
  dot->SetParent(box);
  dot->SetBounds(20, 20, 4, 4);
  auto* orphan = new Dot(&owner);
  EXPECT_FALSE(orphan->PaintNow());
  EXPECT_FALSE(dot->PaintNow()) << "no window to draw on yet";
  EXPECT_FALSE(box->HandleAllocated()) << "drawing does not make the parent's window";
  box->Handle();
  ASSERT_TRUE(dot->PaintNow());
  HDC dc = GetDC(box->Handle());
  EXPECT_EQ(GetPixel(dc, 21, 21), RGB(255, 0, 0));
  ReleaseDC(box->Handle(), dc);
}

// The grandchild is owned by a, not by owner, so owner's count stays 1. SetDesigning spreads down
// the tree, and a component created later copies its owner's state. Deleting late removes it from
// its owner's list.
TEST(Toolkit, OwnerDeletesItsComponentsAndDesignStateSpreads) {
  auto* owner = new TComponent(nullptr);
  auto* a = new TComponent(owner);
  new TComponent(a);
  EXPECT_EQ(owner->ComponentCount(), 1);
  owner->SetDesigning(true);
  EXPECT_TRUE(a->Components(0)->Designing());
  auto* late = new TComponent(owner);
  EXPECT_TRUE(late->Designing()) << "joins its owner's state";
  delete late;
  EXPECT_EQ(owner->ComponentCount(), 1);
  // Deleting owner deletes a, which deletes its own child.
  delete owner;  // ASan-free here, but a double delete would crash
}

// Counter records how many times Hit ran and with which sender, to check the member binding.
struct Counter {
  int n = 0;
  TObject* last = nullptr;
  void Hit(TObject* s) {
    ++n;
    last = s;
  }
};

// A bound member receives the sender. A plain function receives the context pointer it was built
// with, here &calls. A default-made event tests false, and calling it does nothing.
TEST(Toolkit, NotifyEventsCallMembersAndPlainFunctions) {
  Counter c;
  TNotifyEvent e = TNotifyEvent::Bind<&Counter::Hit>(&c);
  TComponent sender(nullptr);
  e(&sender);
  EXPECT_EQ(c.n, 1);
  EXPECT_EQ(c.last, &sender);
  int calls = 0;
  // The lambda captures nothing, so it converts to a plain function pointer; the count reaches it
  // only through ctx.
  TNotifyEvent plain([](void* ctx, TObject*) { ++*static_cast<int*>(ctx); }, &calls);
  plain(nullptr);
  EXPECT_EQ(calls, 1);
  TNotifyEvent none;
  EXPECT_FALSE(none);
  none(nullptr);  // unset: nothing happens
}

}  // namespace
