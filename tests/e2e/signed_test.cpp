// Signed archives through the real window: lumo-pack.exe writes the archive on lumo.exe, a real
// Authenticode tool (osslsigncode, a Linux program started from inside Wine) signs it with a
// throwaway certificate made for the test, and the window finds its settings in front of the
// certificate table and extracts byte-exact.
#include "lumo_fixture.h"

using namespace lumo::e2e;

namespace {

using Signed = LumoTest;

// The Unix path of a Windows one: the signing tools are Linux programs. Wine-only.
std::optional<std::string> UnixPath(const std::wstring& path) {
  using Fn = char*(CDECL*)(const wchar_t*);
  auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  char* unix = fn ? fn(path.c_str()) : nullptr;
  if (!unix) return std::nullopt;
  std::string s(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return s;
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs a shell script in folder (a Linux shell, started through Wine). The script's status is
// written to a file at its end, which is polled for: Wine's handle of a Unix process does not
// carry its exit code. Returns that status, "missing" when a tool is absent, or nothing.
std::optional<std::string> RunShell(const std::wstring& folder, const std::string& script) {
  auto unixFolder = UnixPath(folder);
  EXPECT_TRUE(unixFolder) << "no Unix path for " << Narrow(folder);
  if (!unixFolder) return std::nullopt;
  const std::string text = "cd " + Quoted(*unixFolder) + " || exit\n" +
                           "PATH=/usr/local/bin:/usr/bin:/bin:$PATH\n"
                           "for tool in openssl osslsigncode; do\n"
                           "  command -v $tool >/dev/null || { echo missing > status.tmp; mv "
                           "status.tmp status; exit; }\n"
                           "done\n"
                           "( set -e\n" +
                           script +
                           ")\n"
                           "echo $? > status.tmp && mv status.tmp status\n";
  EXPECT_TRUE(WriteBytes(folder + L"\\run.sh", text));
  std::wstring cmd = L"/bin/sh \"" + Widen(*unixFolder) + L"/run.sh\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    ADD_FAILURE() << "cannot start /bin/sh: " << GetLastError();
    return std::nullopt;
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  std::optional<std::string> status;
  WaitUntil([&] { return (status = ReadBytes(folder + L"\\status")).has_value(); },
            Scaled(std::chrono::seconds(120)));
  if (status) status->erase(status->find_last_not_of("\r\n") + 1);
  return status;
}

// The value after a label on a line of osslsigncode's report, or "".
std::string ValueAfter(const std::string& report, const std::string& label) {
  size_t at = report.find(label);
  if (at == std::string::npos) return "";
  at = report.find_first_not_of(" :", at + label.size());
  return report.substr(at, report.find_first_of(" \r\n", at) - at);
}

TEST_F(Signed, ArchiveMadeByLumoPackIsExtractedByteExact) {
#ifndef LUMO_E2E_PACK
  GTEST_SKIP() << "no Windows build of lumo-pack";
#else
  for (bool side : {false, true}) {
    SCOPED_TRACE(side ? "side-file program" : "self-contained");
    dir = TestFolder(side ? L"side" : L"self");
    const std::string a = Noise(90000, 21), b = "signed, sealed\r\n";
    ASSERT_TRUE(WriteBytes(dir + L"\\in-a.bin", a));
    ASSERT_TRUE(WriteBytes(dir + L"\\in-b.txt", b));
    std::wstring args = L"create \"" + dir + L"\\unsigned.exe\" --stub \"" +
                        WindowsPath(LUMO_E2E_LUMO) + L"\" --title Signed --dest \"" + dir +
                        L"\\out\" \"" + dir + L"\\in-a.bin\" \"" + dir + L"\\in-b.txt\"" +
                        (side ? L" --side-file" : L"");
    auto pack = Process::Start(WindowsPath(LUMO_E2E_PACK), args, dir);
    ASSERT_TRUE(pack);
    DWORD code = 1;
    ASSERT_TRUE(pack->WaitExit(Scaled(std::chrono::seconds(60)), &code));
    ASSERT_EQ(code, 0u);
    auto unsignedImage = ReadBytes(dir + L"\\unsigned.exe");
    ASSERT_TRUE(unsignedImage);
    EXPECT_EQ(unsignedImage->size() % 8, 0u) << "signing would pad it";

    // A throwaway certificate, its own root, so that the whole verification can pass.
    auto status = RunShell(dir,
                           "openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out "
                           "cert.pem -days 2 -subj /CN=Lumo-test >openssl.log 2>&1\n"
                           "osslsigncode sign -certs cert.pem -key key.pem -in unsigned.exe "
                           "-out setup.exe >sign.log 2>&1\n"
                           "osslsigncode verify -CAfile cert.pem -in setup.exe >verify.log 2>&1\n");
    ASSERT_TRUE(status) << "the signing script did not finish";
    if (*status == "missing")
      GTEST_SKIP() << "openssl or osslsigncode is missing "
                      "(scripts/bootstrap installs both)";
    const std::string verify = ReadBytes(dir + L"\\verify.log").value_or("");
    ASSERT_EQ(*status, "0") << ReadBytes(dir + L"\\sign.log").value_or("") << verify;
    const std::string digest = ValueAfter(verify, "Current message digest");
    EXPECT_FALSE(digest.empty()) << verify;
    EXPECT_EQ(ValueAfter(verify, "Calculated message digest"), digest) << verify;
    auto signedImage = ReadBytes(dir + L"\\setup.exe");
    ASSERT_TRUE(signedImage);
    ASSERT_GT(signedImage->size(), unsignedImage->size());

    ASSERT_NO_FATAL_FAILURE(StartProgram(dir + L"\\setup.exe", dir, L"Signed"));
    EXPECT_EQ(Narrow(Text(rep)), Narrow(dir) + "\\out");
    Press(L"&Extract");
    Watch();
    ExpectEnd(0);
    ExpectFile(dir + L"\\out\\in-a.bin", a);
    ExpectFile(dir + L"\\out\\in-b.txt", b);
  }
#endif
}

}  // namespace
