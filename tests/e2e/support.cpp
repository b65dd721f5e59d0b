/*
 * Gives each end-to-end test case its own emptied work folder and wraps file checks, folder
 * listings, screenshots and a running-process lookup for the tests. TestFolder reads the running
 * test's suite and name from googletest, so it only names the folder per test when called inside a
 * test body; outside one, both parts fall back to "misc". Every call deletes whatever the folder
 * held, so a test calling it twice with the same sub loses the first folder's contents. All
 * filesystem calls take an error_code, so failures give false, empty results or nullopt instead of
 * exceptions.
 */
#include "support.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace lumo::e2e {

std::wstring TestFolder(const std::wstring& sub) {
  // Archive fields are short (a destination folder holds 80 characters), so the folder name is
  // the suite and a hash of the test's name, inside the prefix's drive C:.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string suite = info ? info->test_suite_name() : "misc";
  std::string test = info ? info->name() : "misc";
  // A parameterized suite such as "Inst/Suite" keeps only "Suite"; with no slash, find gives npos
  // and npos + 1 wraps to 0, so the whole name is kept.
  suite = suite.substr(suite.find('/') + 1);
  uint32_t h = 2166136261u;
  // A 32-bit xor-then-multiply hash over the test name's bytes, so different tests of one suite
  // get different folders even when their names are too long to use.
  for (char c : test) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  char tag[16];
  // Masking to 24 bits makes the tag exactly six hex digits, which with its terminator fits the
  // 16-byte buffer.
  std::snprintf(tag, sizeof tag, "%06x", h & 0xFFFFFF);
  fs::path dir = fs::path(L"C:\\e2e") / Widen(suite + "." + tag);
  if (!sub.empty()) dir /= sub;
  // Only the test's top folder is announced, so sub-folders of the same test don't repeat the
  // line.
  if (sub.empty())
    std::printf("work folder of %s.%s: %s\n", suite.c_str(), test.c_str(),
                Narrow(dir.wstring()).c_str());
  std::error_code ec;
  // Clearing first drops leftovers from an earlier run of the same test; errors are ignored, and a
  // failed create only shows up when the test uses the folder.
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
  return dir.wstring();
}

std::wstring BuiltProgram(const wchar_t* name) { return OwnFolder() + L"\\" + name; }

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(fs::path(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // False when the file could not be opened or the write failed; an existing file is truncated
  // first.
  return static_cast<bool>(out);
}

std::optional<std::string> ReadBytes(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  // Only a failed open gives nullopt; an existing empty file gives an empty string.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool IsFile(const std::wstring& path) {
  std::error_code ec;
  // A missing path or an access error gives false instead of throwing.
  return fs::is_regular_file(fs::path(path), ec);
}

bool IsFolder(const std::wstring& path) {
  std::error_code ec;
  return fs::is_directory(fs::path(path), ec);
}

std::string Listing(const std::wstring& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // An unreadable or missing folder leaves the iterator at its end, so the listing is an empty
  // string.
  for (auto& e : fs::directory_iterator(fs::path(folder), ec))
    names.push_back(Narrow(e.path().filename().wstring()));
  // Sorting byte-wise makes the result independent of the order the filesystem returns entries in,
  // e.g. "a.txt b.txt sub".
  std::sort(names.begin(), names.end());
  std::string s;
  for (auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

void Shot(const std::string& name) {
  std::string png = std::string(LUMO_E2E_ARTIFACTS) + "/" + name + ".png";
  if (!Screenshot(png)) std::fprintf(stderr, "screenshot %s not taken\n", png.c_str());
}

bool ProgramRunning(const std::wstring& exeName) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W e{};
  e.dwSize = sizeof e;
  bool found = false;
  // The loop stops at the first match; the name comparison ignores case, and a snapshot that
  // cannot be taken reports the program as not running.
  for (BOOL more = Process32FirstW(snap, &e); more && !found; more = Process32NextW(snap, &e))
    found = _wcsicmp(e.szExeFile, exeName.c_str()) == 0;
  CloseHandle(snap);
  return found;
}

}  // namespace lumo::e2e
