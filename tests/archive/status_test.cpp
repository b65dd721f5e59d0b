// A failure's cause beside its fixed text: what the user is shown never changes, the cause names
// the file and the system's or zlib's word.
#include "archive/status.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

// Formats into a buffer of four path capacities, which is room enough for the 900-character path
// below. `systemText` is handed to `Cause` as the system's words for the error, and nullptr gives
// none.
std::string CauseOf(const Status& s, const char* systemText = nullptr) {
  char out[4 * PathText::kCapacity];
  s.Cause(out, sizeof out, systemText);
  return out;
}

// The cases build the layout "file: reason: system words (system error N)". Each part is dropped
// when it is absent, only the first `About` is kept, and an empty path names no file.
TEST(StatusCause, BesideTheFixedText) {
  // Holds printable bytes, a byte above 0x7F, a NUL and 0x7F. The expected cause keeps the
  // printable ones as they are and shows the others as lowercase \xNN.
  const uint8_t stored[] = {'C', ':', '\\', 0xE9, 0, '.', 0x7F};
  struct Case {
    const char* label;
    Status status;
    const char* systemText;
    const char* cause;
  } cases[] = {
      {"nothing known", Status::Error(kInternalError), nullptr, ""},
      {"the file, then the reason", Status::Error(kInternalError).Because("why").About("a/b"),
       nullptr, "a/b: why"},
      {"a file alone", Status::Error(kInternalError).About("a/b"), nullptr, "a/b"},
      {"only the first file counts",
       Status::Error(kInternalError).About("first").Because("why").About("second"), nullptr,
       "first: why"},
      {"an empty path names none", Status::Error(kInternalError).About("").Because("why"), nullptr,
       "why"},
      {"the system's words and code",
       Status::Error(kDiskFull, ErrorKind::DiskFull).About("f").BecauseSystem(ENOSPC),
       "No space left on device", "f: No space left on device (system error 28)"},
      {"the code alone", Status::Error(kDiskFull, ErrorKind::DiskFull).BecauseSystem(ENOSPC),
       nullptr, "(system error 28)"},
      {"a reason and the system's error",
       Status::Error(kInternalError).About("d").Because("cannot make it").BecauseSystem(13), "Nope",
       "d: cannot make it: Nope (system error 13)"},
      {"a short write without an error",
       Status::Failure(kDiskFull, ErrorKind::DiskFull, "f", nullptr, 0), "unused",
       "f: short write"},
      {"all in one call",
       Status::Failure(kInternalError, ErrorKind::General, "g", "in the way",
                       Status::kNoSystemError),
       nullptr, "g: in the way"},
      {"zlib's result and message",
       Status::Error(kZlibError, ErrorKind::Zlib)
           .About("e")
           .BecauseZlib(-3, "incorrect data check"),
       nullptr, "e: incorrect data check (zlib result -3)"},
      {"zlib without a message", Status::Error(kZlibError, ErrorKind::Zlib).BecauseZlib(2, nullptr),
       nullptr, "(zlib result 2)"},
      {"a stored name, its bytes shown",
       Status::Error(kInternalError).AboutStored(ShortText(stored, sizeof stored)).Because("bad"),
       nullptr, "the stored name \"C:\\\\xe9\\x00.\\x7f\": bad"},
  };
  // Every case, even a failure with no system error or a short write, is not ok.
  for (const Case& c : cases) {
    EXPECT_EQ(CauseOf(c.status, c.systemText), c.cause) << c.label;
    EXPECT_FALSE(c.status.ok()) << c.label;
  }
  // Attaching a cause leaves the fixed text the user sees unchanged.
  EXPECT_STREQ(cases[1].status.text(), "Internal error");
  EXPECT_STREQ(cases[5].status.text(), "Your disk is probably full !");
  EXPECT_EQ(cases[5].status.kind(), ErrorKind::DiskFull);
  EXPECT_EQ(cases[5].status.SystemError(), ENOSPC);
  // `cases[10]` is the zlib one. `Code` returns -3 while `SystemError` stays 0, and `ZlibCode`
  // tells which kind of code `Code` holds.
  EXPECT_EQ(cases[10].status.SystemError(), 0) << "a zlib result is no system error";
  EXPECT_EQ(cases[10].status.Code(), -3);
  EXPECT_TRUE(cases[10].status.ZlibCode());
  EXPECT_STREQ(cases[10].status.Reason(), "incorrect data check");
  EXPECT_FALSE(cases[5].status.ZlibCode());
  // `cases[9]` was built with `kNoSystemError`, so it has no code to report.
  EXPECT_EQ(cases[9].status.Code(), 0) << "no code given";
  EXPECT_EQ(CauseOf(Status::Ok()), "");
}

// A 100-byte buffer holds 99 characters and the terminator, so the cut falls inside the
// 900-character path, before ": words".
TEST(StatusCause, CutAtItsCapacity) {
  const std::string path(900, 'p');
  Status s = Status::Error(kInternalError).About(path.c_str()).BecauseSystem(5);
  char small[100];
  s.Cause(small, sizeof small, "words");
  EXPECT_EQ(std::string(small), std::string(99, 'p'));
  EXPECT_EQ(CauseOf(s, "words"), path + ": words (system error 5)");
  s.Cause(small, 0, "words");  // no room: nothing written, nothing read
}

}  // namespace
}  // namespace lumo
