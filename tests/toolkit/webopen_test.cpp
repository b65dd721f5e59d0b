// Web addresses: only what is a web or mail address reaches the shell.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "toolkit/webopen.h"

namespace {

TEST(Web, OnlyWebAndMailAddressesAreHandedToTheShell) {
  struct Case {
    const wchar_t* url;
    bool ok;
  } cases[] = {
      {L"http://www.example.org/", true},
      {L"HTTPS://example.org/a?b=c", true},
      {L"ftp://ftp.example.org/x", true},
      {L"mailto:someone@example.org", true},
      {L"www.example.org", false},
      {L"", false},
      {L"http://", false},
      {L"file:///C:/Windows/notepad.exe", false},
      {L"C:\\Windows\\notepad.exe", false},
      {L"calc", false},
      {L"javascript:alert(1)", false},
      {L"http://a b", false},
      {L"http://x\"y", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsWebAddress(c.url), c.ok) << testing::PrintToString(std::wstring(c.url));
  TGoToWeb web;
  web.SetUrl(L"notepad.exe");
  EXPECT_FALSE(web.Open()) << "refused before the shell sees it";
}

// The opener holds a fixed number of characters: a longer address fails to open rather than
// being cut into another address.
TEST(Web, AddressLongerThanTheOpenerHoldsIsRefusedNotCut) {
  TGoToWeb web;
  std::wstring longest = L"http://example.org/" + std::wstring(TGoToWeb::kCapacity - 20, L'a');
  web.SetUrl(longest.c_str());
  EXPECT_EQ(std::wstring(web.Url), longest) << "the longest address it holds is whole";
  web.SetUrl((longest + L"b").c_str());
  EXPECT_STREQ(web.Url, L"");
  EXPECT_FALSE(web.Open());
}

}  // namespace
