// A failure's cause beside its fixed text: what the user is shown never changes, the cause names
// the file and the system's or zlib's word.
#include "archive/status.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <string>

namespace lumo {
namespace {

TEST(StatusCause, BesideTheFixedText) {
  // Each row pairs a failed Status, built by chaining Because/About/BecauseSystem/BecauseZlib,
  // with the cause text it must report.
  struct Case {
    const char* label;
    Status status;
    const char* cause;
  } cases[] = {
      {"nothing known", Status::Error(kInternalError), ""},
      {"the file in front of the reason", Status::Error(kInternalError).Because("why").About("a/b"),
       "a/b: why"},
      {"a file alone", Status::Error(kInternalError).About("a/b"), "a/b"},
      {"only the first file counts",
       Status::Error(kInternalError).About("first").Because("why").About("second"), "first: why"},
      {"an empty path names none", Status::Error(kInternalError).About("").Because("why"), "why"},
      {"the system's text and code",
       Status::Error(kDiskFull, ErrorKind::DiskFull).BecauseSystem(ENOSPC),
       "No space left on device (system error 28)"},
      {"a short write without an error",
       Status::Error(kDiskFull, ErrorKind::DiskFull).BecauseSystem(0),
       "fewer bytes stored than asked"},
      {"zlib's result and message",
       Status::Error(kZlibError, ErrorKind::Zlib).BecauseZlib(-3, "incorrect data check"),
       "zlib result -3: incorrect data check"},
      {"zlib without a message", Status::Error(kZlibError, ErrorKind::Zlib).BecauseZlib(2, nullptr),
       "zlib result 2"},
  };
  // Whatever its cause, each row must still be a failure.
  for (const Case& c : cases) {
    // The label is streamed so a failing row can be told apart.
    EXPECT_STREQ(c.status.cause(), c.cause) << c.label;
    EXPECT_FALSE(c.status.ok()) << c.label;
  }
  // Adding a reason and a file leaves the user-facing text at the code's fixed text.
  EXPECT_STREQ(cases[1].status.text(), "Internal error");
  // The kind given to Error is kept beside the cause from BecauseSystem.
  EXPECT_STREQ(cases[5].status.text(), "Your disk is probably full !");
  EXPECT_EQ(cases[5].status.kind(), ErrorKind::DiskFull);
  // A success has an empty cause, never a null pointer, or STREQ would fail.
  EXPECT_STREQ(Status::Ok().cause(), "");
}

TEST(StatusCause, CutAtItsCapacity) {
  const std::string path(3000, 'p');
  // Reason and path are each 3000 characters, so path, separator and reason together overflow the
  // cause's buffer.
  Status s =
      Status::Error(kInternalError).Because(std::string(3000, 'w').c_str()).About(path.c_str());
  const std::string cause = s.cause();
  // The cause is cut to kCapacity - 1 characters, leaving room for the terminator.
  EXPECT_EQ(cause.size(), Status::kCapacity - 1);
  // Since the path comes first, the kept text is all 'p' only while kCapacity - 1 is at most 3000.
  EXPECT_EQ(cause.find_first_not_of('p'), std::string::npos) << "the file comes first";
  EXPECT_STREQ(s.text(), "Internal error");
}

}  // namespace
}  // namespace lumo
