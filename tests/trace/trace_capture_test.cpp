// The trace pane's text rules and the capture file name check.
#include <gtest/gtest.h>

#include <string>

#include "trace/capture_name.h"
#include "trace/trace_text.h"

namespace trelvo {
namespace {

using namespace std::string_literals;

TEST(TraceText, EngineBytesToPaneText) {
  const struct {
    std::string in, out;
  } rows[] = {
      {"220 Ready", "220 Ready \r\n"},
      {"331 Password\r\nrequired", "331 Password \r\nrequired \r\n"},
      // The last byte stays as it is, so a reply line ends in CR LF and the
      // blank line break.
      {"230 Logged in\r\n", "230 Logged in \r\n\n \r\n"},
      {"PASS ****\r", "PASS ****\r \r\n"},
      {"a\0b\0"s, "ab \r\n"},
      {"x\n\ny", "xy \r\n"},
      {"\r\r", " \r\n\r \r\n"},
      {"\0\0"s, ""},
      {"", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(TraceText(r.in), r.out);
  }
}

// What the area draws of the pane text: each line once, no empty line
// after each command and reply, marked with its host when one is given.
TEST(TraceText, AreaLines) {
  const struct {
    std::string in, host, out;
  } rows[] = {
      {"220 Ready", "", "220 Ready \n"},
      {"331 Password\r\nrequired", "", "331 Password \nrequired \n"},
      {"230 Logged in\r\n", "", "230 Logged in \n"},
      {"211-Features:\r\n MDTM\r\n211 End\r\n", "", "211-Features: \n MDTM \n211 End \n"},
      {"PASS ****\r", "", "PASS **** \n"},
      {"\r\n", "", ""},
      {"USER demo\r\n", "demo@h:2121", "demo@h:2121 | USER demo \n"},
      {"220-a\r\n220 b\r\n", "[TLS] bob@h", "[TLS] bob@h | 220-a \n[TLS] bob@h | 220 b \n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(TraceAreaLines(TraceText(r.in), r.host), r.out);
  }
}

TEST(TraceText, Limits) {
  EXPECT_FALSE(TracePendingFull(19990, 9));
  EXPECT_TRUE(TracePendingFull(19990, 10));
  EXPECT_TRUE(TracePendingFull(0, 20000));
  // The area is cut only when it has more than 30 lines and the two texts
  // together exceed 30,000 characters.
  EXPECT_FALSE(TraceAreaCut(30, 40000, 0));
  EXPECT_TRUE(TraceAreaCut(31, 30000, 1));
  EXPECT_FALSE(TraceAreaCut(31, 29999, 1));
}

TEST(CaptureName, RefusedAndAccepted) {
  const SystemVersion oldSystem{3, 11};
  const SystemVersion newSystem{6, 1};
  const struct {
    const char* name;
    SystemVersion version;
    int result;
  } rows[] = {
      {"trace.txt", newSystem, kCaptureNameOk},
      {"/tmp/ftp trace.txt", newSystem, kCaptureNameOk},
      {"/tmp/ftp trace.txt", oldSystem, kCaptureNameBadChar},
      {"ftp trace.txt", SystemVersion{3, 10}, kCaptureNameBadChar},
      {"ftp trace.txt", SystemVersion{3, 12}, kCaptureNameOk},
      {"ftp trace.txt", SystemVersion{4, 0}, kCaptureNameOk},
      {"trace*.txt", newSystem, kCaptureNameBadChar},
      {"trace?.txt", newSystem, kCaptureNameBadChar},
      {"/tmp/captures/", newSystem, kCaptureNameInvalid},
      {"", newSystem, kCaptureNameInvalid},
      {"/tmp/a\\b", newSystem, kCaptureNameInvalid},
      {"/tmp/a:b", newSystem, kCaptureNameInvalid},
      {"/tmp/a|b", newSystem, kCaptureNameInvalid},
      {"/tmp/<b>", newSystem, kCaptureNameInvalid},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CheckCaptureName(r.name, r.version), r.result);
  }
}

}  // namespace
}  // namespace trelvo
