// TAniFile and TAniIcon: the program's animation from the module's resources, its step
// sequence, frame selection, broken data, and the control's timer and painting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "components/anifile.h"
#include "tests/support/host_window.h"
#include "tests/support/memory_bitmap.h"
#include "tests/support/pump.h"

using lumo::test::HostWindow;
using lumo::test::MemoryBitmap;
using lumo::test::PumpFor;
using lumo::test::PumpUntil;

namespace {

std::vector<uint8_t> ResourceBytes() {
  // MAKEINTRESOURCEW(10) is the RT_RCDATA type. When the resource is not found, the function
  // returns an empty vector.
  HRSRC r = FindResourceW(nullptr, L"ANIFILE_DATA", MAKEINTRESOURCEW(10));
  if (!r) return {};
  const uint8_t* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
  return std::vector<uint8_t>(p, p + SizeofResource(nullptr, r));
}

// The frames' pixels as drawn in resources/anim/frames.txt ('.' is transparent).
std::vector<std::vector<std::string>> PixelText() {
  std::vector<std::vector<std::string>> frames;
  std::FILE* f = std::fopen(LUMO_SOURCE_DIR "/resources/anim/frames.txt", "rb");
  if (!f) return frames;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    // A line starting with "frame " begins a new frame. After line ends are stripped, only lines
    // exactly 32 characters long become rows, and everything else is skipped.
    if (s.rfind("frame ", 0) == 0)
      frames.emplace_back();
    else if (!frames.empty() && s.size() == 32)
      frames.back().push_back(s);
  }
  std::fclose(f);
  return frames;
}

// Each of the 16 letters selects the palette colour at the same position, so 'k' is black and 'w'
// is white.
COLORREF LetterColour(char c) {
  const char* letters = "kmgonptsdrlybfaw";
  const COLORREF rgb[16] = {
      RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
      RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
      RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
  return rgb[std::strchr(letters, c) - letters];
}

struct Counter {
  int n = 0;
  static TNotifyEvent On(Counter* c) {
    // The Counter pointer travels as the event's data, and the lambda casts it back to increment
    // n.
    return TNotifyEvent([](void* p, TObject*) { ++static_cast<Counter*>(p)->n; }, c);
  }
};

int LoadedSlots(const TAniFile& a) {
  int n = 0;
  for (int i = 0; i < TAniFile::kSlots; ++i) n += a.Icon(i) != nullptr;
  return n;
}

// The resource holds 16 frames, which must fill exactly the first 16 slots. ReadFormData reports
// one frame change, while LoadImage builds the same frames silently.
TEST(AniFile, TheProgramsAnimationLoadsSixteenFrames) {
  std::vector<uint8_t> bytes = ResourceBytes();
  ASSERT_EQ(bytes.size(), 12676u);
  TAniFile a;
  Counter changes;
  a.OnFrameChange = Counter::On(&changes);
  ASSERT_TRUE(a.ReadFormData(bytes.data(), bytes.size()));
  EXPECT_EQ(changes.n, 1) << "reading form data reports a frame change";
  for (int i = 0; i < TAniFile::kSlots; ++i)
    EXPECT_EQ(a.Icon(i) != nullptr, i < 16) << "slot " << i;
  EXPECT_EQ(a.CurrentFrame(), 0);
  EXPECT_EQ(a.DataSize(), bytes.size());
  EXPECT_EQ(std::memcmp(a.Data(), bytes.data(), bytes.size()), 0) << "the bytes are kept as given";
  // LoadImage reads the same without the notification.
  TAniFile b;
  Counter quiet;
  b.OnFrameChange = Counter::On(&quiet);
  ASSERT_TRUE(b.LoadImage(bytes.data(), bytes.size()));
  EXPECT_EQ(LoadedSlots(b), 16);
  EXPECT_EQ(quiet.n, 0);
}

TEST(AniFile, EveryFrameDrawsItsPixelsAtTheCanvasOrigin) {
  std::vector<uint8_t> bytes = ResourceBytes();
  auto text = PixelText();
  ASSERT_EQ(text.size(), 16u);
  TAniFile a;
  ASSERT_TRUE(a.LoadImage(bytes.data(), bytes.size()));
  const COLORREF back = RGB(1, 2, 3);
  for (int f = 0; f < 16; ++f) {
    a.SelectFrame(f);
    MemoryBitmap bmp(40, 40, back);
    TCanvas canvas;
    canvas.SetHandle(bmp.dc());
    // The frame is drawn at the origin of a 40x40 bitmap. Every '.' pixel must keep the
    // background, and so must pixel (35, 35), which lies outside the 32x32 frame.
    canvas.Draw(0, 0, &a);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        char c = text[f][y][x];
        COLORREF want = c == '.' ? back : LetterColour(c);
        ASSERT_EQ(bmp.Pixel(x, y), want) << "frame " << f << " at (" << x << ", " << y << ")";
      }
    EXPECT_EQ(bmp.Pixel(35, 35), back);
  }
}

TEST(AniFile, StepSequenceFollowsTheRatesAndWrapsToSlotZero) {
  std::vector<uint8_t> bytes = ResourceBytes();
  TAniFile a;
  ASSERT_TRUE(a.ReadFormData(bytes.data(), bytes.size()));
  Counter changes;
  // The handler is attached after ReadFormData, so the change reported by the load is not counted.
  a.OnFrameChange = Counter::On(&changes);
  // The number of StepAnimation calls each frame lasts before the next one shows. Frame 8 lasts 8
  // calls and frame 11 lasts 5. After frame 15, playback returns to 0, and each change notifies
  // once, 16 in all.
  const int expected[16] = {6, 6, 6, 6, 6, 6, 6, 6, 8, 6, 6, 5, 6, 6, 6, 6};
  for (int f = 0; f < 16; ++f) {
    int steps = 0;
    do {
      a.StepAnimation();
      ++steps;
    } while (a.CurrentFrame() == f && steps < 100);
    EXPECT_EQ(steps, expected[f]) << "frame " << f;
    EXPECT_EQ(a.CurrentFrame(), (f + 1) % 16) << "after frame " << f;
  }
  EXPECT_EQ(changes.n, 16);
}

TEST(AniFile, SelectFrame) {
  std::vector<uint8_t> bytes = ResourceBytes();
  TAniFile a;
  ASSERT_TRUE(a.LoadImage(bytes.data(), bytes.size()));
  struct Case {
    int index, current;
  };
  // A negative index, or an index past the 16 loaded frames (20, 64, 1000), selects 0. The
  // StepAnimation before each case makes the tick counter non-zero, and SelectFrame must reset it.
  const Case cases[] = {{5, 5}, {-1, 0}, {64, 0}, {20, 0}, {15, 15}, {1000, 0}, {0, 0}};
  for (const Case& c : cases) {
    a.StepAnimation();
    a.SelectFrame(c.index);
    EXPECT_EQ(a.CurrentFrame(), c.current) << "index " << c.index;
    EXPECT_EQ(a.TickCounter(), 0) << "index " << c.index;
  }
}

TEST(AniFile, ANewImageDrawsNothingAndStepsAtEveryCall) {
  TAniFile a;
  // A new image does not count as empty and is 32 wide. Yet each step notifies, the frame stays at
  // 0, and drawing leaves the bitmap untouched.
  EXPECT_FALSE(a.IsEmpty());
  EXPECT_EQ(a.ImageWidth(), 32);
  Counter changes;
  a.OnFrameChange = Counter::On(&changes);
  for (int i = 0; i < 3; ++i) a.StepAnimation();
  EXPECT_EQ(changes.n, 3);
  EXPECT_EQ(a.CurrentFrame(), 0);
  MemoryBitmap bmp(32, 32, RGB(9, 9, 9));
  TCanvas canvas;
  canvas.SetHandle(bmp.dc());
  canvas.Draw(0, 0, &a);
  EXPECT_EQ(bmp.Pixel(16, 16), RGB(9, 9, 9));
}

TEST(AniFile, TakeDataFrom) {
  std::vector<uint8_t> bytes = ResourceBytes();
  TAniFile source, a;
  ASSERT_TRUE(source.LoadImage(bytes.data(), bytes.size()));
  a.TakeDataFrom(&source);
  // TakeDataFrom copies the bytes without building frames. A nullptr source drops the bytes and
  // every frame, but Rate(8) stays 15.
  EXPECT_EQ(a.DataSize(), bytes.size()) << "the bytes are copied";
  EXPECT_EQ(LoadedSlots(a), 0) << "the frames are not rebuilt";
  source.TakeDataFrom(nullptr);
  EXPECT_EQ(source.DataSize(), 0u);
  EXPECT_EQ(LoadedSlots(source), 0) << "no source drops every frame";
  EXPECT_EQ(source.Rate(8), 15) << "the tables stay";
  MemoryBitmap bmp(32, 32, RGB(9, 9, 9));
  TCanvas canvas;
  canvas.SetHandle(bmp.dc());
  canvas.Draw(0, 0, &source);
  EXPECT_EQ(bmp.Pixel(16, 24), RGB(9, 9, 9));
}

TEST(AniFile, BrokenDataFailsWithTheStreamReadErrorKeepingWhatWasRead) {
  std::vector<uint8_t> bytes = ResourceBytes();
  // The frames are the last 16 chunks of 774 bytes, so they start at 12676 - 12384 = 292.
  const size_t framesStart = 12676 - 16 * 774;
  struct Case {
    const char* label;
    size_t cut;
    int slots;
  };
  // A cut in the header keeps the 16 frames loaded earlier. The sixth-frame cut at 292 + 3870 +
  // 300 = 4462 leaves 5 frames, and a cut before the last byte leaves 15. None of the failures
  // reports a frame change.
  const Case cases[] = {
      {"cut in the header", 100, 16},
      {"cut inside the sixth frame", framesStart + 5 * 774 + 300, 5},
      {"cut before the last byte", bytes.size() - 1, 15},
  };
  for (const Case& c : cases) {
    TAniFile a;
    ASSERT_TRUE(a.LoadImage(bytes.data(), bytes.size()));
    a.SelectFrame(3);
    Counter changes;
    a.OnFrameChange = Counter::On(&changes);
    EXPECT_FALSE(a.ReadFormData(bytes.data(), c.cut)) << c.label;
    EXPECT_EQ(a.DataSize(), c.cut) << c.label << ": the new bytes are kept";
    EXPECT_EQ(LoadedSlots(a), c.slots) << c.label;
    EXPECT_EQ(changes.n, 0) << c.label;
  }
  EXPECT_STREQ(kStreamReadError, L"Erreur de lecture du flux");
  // Bytes that are no animation at all.
  TAniFile a;
  const char junk[] = "this is not a RIFF file, only a few bytes of text";
  // Text that is no animation is refused and leaves no frames. A length of 0 returns true and
  // changes nothing.
  EXPECT_FALSE(a.LoadImage(junk, sizeof junk));
  EXPECT_EQ(LoadedSlots(a), 0);
  EXPECT_TRUE(a.LoadImage(junk, 0)) << "empty data changes nothing";
}

TEST(AniFile, UndecodableIconLeavesItsSlotEmptyAndPlaybackWraps) {
  std::vector<uint8_t> bytes = ResourceBytes();
  const size_t framesStart = 12676 - 16 * 774;
  // Spoil the bitmap header of the fourth frame's image.
  const size_t image3 = framesStart + 3 * 774 + 8 + 22;
  // Sixteen bytes of 0xFF make slot 3's icon undecodable while the rest of the data still loads.
  std::memset(&bytes[image3], 0xFF, 16);
  TAniFile a;
  ASSERT_TRUE(a.LoadImage(bytes.data(), bytes.size()));
  EXPECT_EQ(a.Icon(3), nullptr);
  EXPECT_NE(a.Icon(4), nullptr) << "later frames still load";
  a.SelectFrame(2);
  // Frame 2 lasts 6 steps, so six calls reach slot 3. That slot is empty, and the frame goes to 0
  // instead.
  for (int i = 0; i < 6; ++i) a.StepAnimation();
  EXPECT_EQ(a.CurrentFrame(), 0) << "an empty slot sends playback back to slot 0";
}

TEST(AniFile, SavesTheBytesItRead) {
  std::vector<uint8_t> bytes = ResourceBytes();
  TAniFile a;
  ASSERT_TRUE(a.LoadImage(bytes.data(), bytes.size()));
  wchar_t dir[MAX_PATH], path[MAX_PATH];
  GetTempPathW(MAX_PATH, dir);
  // With a unique number of 0, GetTempFileNameW creates the file. The file is deleted once it has
  // been read back.
  GetTempFileNameW(dir, L"ani", 0, path);
  ASSERT_TRUE(a.SaveToFile(path));
  TAniFile b;
  ASSERT_TRUE(b.LoadFromFile(path));
  DeleteFileW(path);
  EXPECT_EQ(b.DataSize(), bytes.size());
  EXPECT_EQ(LoadedSlots(b), 16);
}

// Icons still alive among `icons` (an icon handle that was freed no longer answers).
int LiveIcons(const std::vector<HICON>& icons, const TAniFile* except = nullptr) {
  int n = 0;
  for (HICON h : icons) {
    bool reused = false;
    // Handles that `except` still holds in a slot are skipped, because after a reload a new icon
    // may reuse an old handle value.
    for (int i = 0; except && i < TAniFile::kSlots; ++i) reused |= except->Icon(i) == h;
    ICONINFO info;
    if (reused || !GetIconInfo(h, &info)) continue;
    ++n;
    // GetIconInfo makes copies of the icon's bitmaps that the caller must delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
  }
  return n;
}

std::vector<HICON> IconsOf(const TAniFile& a) {
  std::vector<HICON> icons;
  for (int i = 0; i < TAniFile::kSlots; ++i)
    if (a.Icon(i)) icons.push_back(a.Icon(i));
  return icons;
}

TEST(AniFile, FreedFramesLeaveNoIconBehind) {
  std::vector<uint8_t> bytes = ResourceBytes();
  enum Way { kDelete, kReadAgain, kDropData };
  const struct {
    const char* label;
    Way way;
  } cases[] = {
      {"image deleted", kDelete}, {"frames read again", kReadAgain}, {"data dropped", kDropData}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto* a = new TAniFile;
    ASSERT_TRUE(a->LoadImage(bytes.data(), bytes.size()));
    std::vector<HICON> icons = IconsOf(*a);
    ASSERT_EQ(icons.size(), 16u);
    ASSERT_EQ(LiveIcons(icons), 16);
    if (c.way == kDelete) {
      delete a;
      a = nullptr;
    } else if (c.way == kReadAgain) {
      ASSERT_TRUE(a->LoadImage(bytes.data(), bytes.size()));
    } else {
      a->TakeDataFrom(nullptr);
    }
    // With kDelete, `a` is nullptr, so nothing is excluded, and the final delete of nullptr does
    // nothing.
    EXPECT_EQ(LiveIcons(icons, a), 0);
    delete a;
  }
}

TEST(AniFile, ControlsMadeAndFreedAgainAndAgainKeepNoIcons) {
  std::vector<HICON> icons;
  for (int i = 0; i < 20; ++i) {
    // Each owner goes out of scope at the end of its iteration. The test expects that to free the
    // control and all 16 of its icons, so none of the 320 handles collected answers afterwards.
    TComponent owner(nullptr);
    auto* icon = new TAniIcon(&owner);
    ASSERT_TRUE(LoadAnimationResource(icon));
    for (int s = 0; s < 40; ++s) icon->AniFile()->StepAnimation();
    std::vector<HICON> made = IconsOf(*icon->AniFile());
    icons.insert(icons.end(), made.begin(), made.end());
  }
  ASSERT_EQ(icons.size(), 20u * 16);
  EXPECT_EQ(LiveIcons(icons), 0);
}

// ---- the control ----

class CountingIcon : public TAniIcon {
 public:
  using TAniIcon::TAniIcon;
  int timers = 0, paints = 0;
  // WM_TIMER messages are counted before the control handles them.
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_TIMER) ++timers;
    TAniIcon::WndProc(m);
  }

 protected:
  void Paint() override {
    ++paints;
    TAniIcon::Paint();
  }
};

class AniIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host = new HostWindow(&owner);
    // The host gets a distinct colour so that background pixels can be told apart from frame
    // pixels.
    host->SetColor(RGB(200, 100, 50));
    icon = new CountingIcon(&owner);
    icon->SetParent(host);
    icon->SetLeft(16);
    icon->SetTop(16);
  }
  void LoadProgramAnimation() {
    ASSERT_TRUE(LoadAnimationResource(icon));
    // Animation is stopped and frame 0 selected, so that each test starts from a known still
    // frame.
    icon->SetAnimated(false);
    icon->SetFrame(0);
  }
  TComponent owner{nullptr};
  HostWindow* host = nullptr;
  CountingIcon* icon = nullptr;
};

TEST_F(AniIconTest, StartsAt32By32StillAndWithoutAWindow) {
  EXPECT_EQ(icon->Width(), 32);
  EXPECT_EQ(icon->Height(), 32);
  EXPECT_FALSE(icon->Animated());
  EXPECT_FALSE(icon->TimerRunning());
  EXPECT_FALSE(icon->HandleAllocated());
}

TEST_F(AniIconTest, AnimatedCreatesTheWindowAndStartsOneTimer) {
  LoadProgramAnimation();
  // Setting Animated creates the parent's window and then the control's. Setting it a second time
  // keeps the one timer running.
  icon->SetAnimated(true);
  EXPECT_TRUE(icon->HandleAllocated());
  EXPECT_TRUE(host->HandleAllocated()) << "parents first";
  EXPECT_TRUE(icon->TimerRunning());
  icon->SetAnimated(true);
  EXPECT_TRUE(icon->TimerRunning());
  // The first frame change comes at the sixth timer message.
  ASSERT_TRUE(PumpUntil([&] { return icon->AniFile()->CurrentFrame() != 0; }, 5000));
  // Frame 0 lasts 6 steps, so six timer messages mean one StepAnimation per timer message.
  EXPECT_EQ(icon->timers, 6);
  EXPECT_EQ(icon->AniFile()->CurrentFrame(), 1);
  EXPECT_EQ(icon->Frame(), 0) << "Frame keeps the value last written";
  icon->SetAnimated(false);
  EXPECT_FALSE(icon->TimerRunning());
  // The timer with id 1 is already gone after Animated is cleared, so KillTimer fails.
  EXPECT_FALSE(KillTimer(icon->Handle(), 1)) << "the timer is already gone";
  icon->SetAnimated(false);
  EXPECT_FALSE(icon->Animated());
  int timers = icon->timers;
  PumpFor(150);
  EXPECT_EQ(icon->timers, timers) << "stopped";
}

TEST_F(AniIconTest, FrameSelectsASlotAndRepaintsAtOnce) {
  LoadProgramAnimation();
  icon->Handle();
  PumpFor(100);
  struct Case {
    int value, readBack;
  };
  // Values outside the 16 loaded frames read back as 0. Each value also resets the tick counter.
  const Case cases[] = {{5, 5}, {100, 0}, {-3, 0}, {40, 0}, {15, 15}};
  for (const Case& c : cases) {
    icon->SetFrame(c.value);
    EXPECT_EQ(icon->Frame(), c.readBack) << "Frame " << c.value;
    EXPECT_EQ(icon->AniFile()->CurrentFrame(), c.readBack);
    EXPECT_EQ(icon->AniFile()->TickCounter(), 0);
  }
  // Frame 15 is on the window now, without any message handled since.
  HDC dc = GetDC(icon->Handle());
  auto text = PixelText();
  ASSERT_EQ(text.size(), 16u);
  int checked = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (text[15][y][x] != '.' && text[0][y][x] != text[15][y][x]) {
        ASSERT_EQ(GetPixel(dc, x, y), LetterColour(text[15][y][x])) << x << ", " << y;
        ++checked;
      }
  ReleaseDC(icon->Handle(), dc);
  EXPECT_GT(checked, 20);
}

TEST_F(AniIconTest, PaintsTheFrameTopLeftAndItsBackgroundElsewhere) {
  // The bounds are larger than the frame, so the area outside the 32x32 frame shows the host's
  // colour.
  icon->SetBounds(16, 16, 41, 41);
  MemoryBitmap empty(41, 41, RGB(1, 2, 3));
  icon->PaintTo(empty.dc(), 0, 0);
  EXPECT_EQ(empty.Pixel(16, 24), RGB(200, 100, 50)) << "no data: background only";
  LoadProgramAnimation();
  MemoryBitmap bmp(41, 41, RGB(1, 2, 3));
  icon->PaintTo(bmp.dc(), 0, 0);
  EXPECT_EQ(bmp.Pixel(14, 24), RGB(255, 0, 0)) << "frame 0: the red tape";
  EXPECT_EQ(bmp.Pixel(0, 0), RGB(200, 100, 50)) << "transparent pixels show the background";
  EXPECT_EQ(bmp.Pixel(36, 36), RGB(200, 100, 50)) << "beyond the frame";
}

// At 192 DPI of its form the frame is drawn twice as large, and the window covers just that.
TEST_F(AniIconTest, FollowsTheDpiOfItsForm) {
  LoadProgramAnimation();
  icon->SetBounds(32, 32, 82, 82);
  HWND h = icon->Handle();
  RECT box = {};
  ASSERT_EQ(GetWindowRgnBox(h, &box), SIMPLEREGION) << "made clipped to the picture";
  EXPECT_EQ(box.right, 32);
  EXPECT_EQ(box.bottom, 32);
  icon->Perform(CM_DPICHANGED, 192);
  ASSERT_EQ(GetWindowRgnBox(h, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 64);
  EXPECT_EQ(box.bottom, 64);
  MemoryBitmap bmp(82, 82, RGB(1, 2, 3));
  icon->PaintTo(bmp.dc(), 0, 0);
  // 192 DPI doubles the scale, so frame 0's pixel (14, 24) now covers (28, 48) to (29, 49). The
  // window region grows from 32 to 64.
  EXPECT_EQ(bmp.Pixel(29, 49), RGB(255, 0, 0)) << "frame 0's red tape, scaled";
  EXPECT_EQ(bmp.Pixel(0, 0), RGB(200, 100, 50));
  EXPECT_EQ(bmp.Pixel(70, 70), RGB(200, 100, 50)) << "beyond the frame";
  icon->Perform(CM_DPICHANGED, 96);
  ASSERT_EQ(GetWindowRgnBox(h, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 32);
  MemoryBitmap small(41, 41, RGB(1, 2, 3));
  icon->PaintTo(small.dc(), 0, 0);
  EXPECT_EQ(small.Pixel(14, 24), RGB(255, 0, 0));
  EXPECT_EQ(small.Pixel(36, 36), RGB(200, 100, 50));
}

TEST_F(AniIconTest, AnEmptyControlRepaintsAtEveryTimerMessage) {
  icon->SetAnimated(true);
  PumpFor(50);  // the window's first paint
  int timers = icon->timers, paints = icon->paints;
  ASSERT_TRUE(PumpUntil([&] { return icon->timers >= timers + 3; }, 5000));
  // With no data, each timer message causes one paint.
  EXPECT_EQ(icon->paints - paints, icon->timers - timers) << "one paint per timer message";
  icon->SetAnimated(false);
}

TEST_F(AniIconTest, DestroyingTheWindowStopsTheTimer) {
  LoadProgramAnimation();
  icon->SetAnimated(true);
  HWND old = icon->Handle();
  // Destroying the window kills its timer but keeps Animated set. Setting Animated again makes a
  // new window and a new timer.
  icon->DestroyHandle();
  EXPECT_FALSE(IsWindow(old));
  EXPECT_FALSE(icon->TimerRunning()) << "a later window can start its own timer";
  EXPECT_TRUE(icon->Animated());
  icon->SetAnimated(true);
  EXPECT_TRUE(icon->TimerRunning());
  EXPECT_TRUE(icon->HandleAllocated());
  ASSERT_TRUE(PumpUntil([&] { return icon->timers >= 2; }, 5000))
      << "the new window gets timer messages";
}

TEST_F(AniIconTest, SetAniFileCopiesTheBytesOnly) {
  std::vector<uint8_t> bytes = ResourceBytes();
  TAniFile given;
  ASSERT_TRUE(given.LoadImage(bytes.data(), bytes.size()));
  // The control copies the bytes into its own TAniFile rather than keeping the given object. A
  // nullptr clears its data.
  icon->SetAniFile(&given);
  EXPECT_EQ(icon->AniFile()->DataSize(), bytes.size());
  EXPECT_NE(icon->AniFile(), &given);
  icon->SetAniFile(nullptr);
  EXPECT_EQ(icon->AniFile()->DataSize(), 0u);
}

}  // namespace
