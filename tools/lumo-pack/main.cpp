// lumo-pack: builds Lumo self-extracting archives and lists, tests, extracts and describes them.
// Exit codes: 0 done, 1 bad archive or failed extraction, 2 usage.
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "archive/web_address.h"
#include "tools/lumo-pack/pack.h"

using namespace lumo::pack;

namespace {

// Reads one line from the terminal without echo. Never from the command line.
std::string AskOnTerminal(const char* prompt) {
  std::string line;
#ifdef _WIN32
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) throw PackError("no terminal to ask for the password on; use --password-file", 2);
  DWORD mode = 0;
  GetConsoleMode(in, &mode);
  SetConsoleMode(in, (mode & ~ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT);
  std::fputs(prompt, stderr);
  char buf[512];
  DWORD got = 0;
  bool ok = ReadFile(in, buf, sizeof buf, &got, nullptr) != 0;
  SetConsoleMode(in, mode);
  CloseHandle(in);
  std::fputs("\n", stderr);
  if (!ok) throw PackError("cannot read the password", 2);
  line.assign(buf, got);
#else
  FILE* tty = std::fopen("/dev/tty", "r+");
  if (!tty) throw PackError("no terminal to ask for the password on; use --password-file", 2);
  int fd = fileno(tty);
  termios old{};
  bool haveTerm = tcgetattr(fd, &old) == 0;
  if (haveTerm) {
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  std::fputs(prompt, tty);
  std::fflush(tty);
  char buf[512];
  bool ok = std::fgets(buf, sizeof buf, tty) != nullptr;
  if (haveTerm) tcsetattr(fd, TCSAFLUSH, &old);
  std::fputs("\n", tty);
  std::fclose(tty);
  if (!ok) throw PackError("cannot read the password", 2);
  line = buf;
#endif
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// The first line of a file: one final line break is not part of the password.
std::string PasswordFromFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw PackError("cannot read the password file '" + path + "'", 2);
  std::string text;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && text.size() < 4096) text.append(buf, n);
  std::fclose(f);
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

bool IsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(STDOUT_FILENO) != 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lumo-pack: builds Lumo self-extracting archives and lists, tests, extracts and "
               "describes them.\nExit codes: 0 done, 1 bad archive or failed extraction, 2 usage."};
  app.require_subcommand(1);
  std::string codepageName;
  app.add_option("--codepage", codepageName,
                 "code page of the archive's texts: 1252 (Linux default), ansi (Windows default), "
                 "932, 936, 949, 950, utf-8 or raw");
  app.fallthrough();

  CreateOptions c;
  std::string title, dest, description, about, run, web, passwordFile;
  bool askPassword = false;
  auto* create = app.add_subcommand("create", "write a self-extracting archive: STUB, body, settings");
  create->add_option("OUT", c.out, "archive to write")->required();
  create->add_option("--stub", c.stub, "the extractor program (lumo.exe)")->required();
  create->add_option("files", c.files, "files to archive (at most 1000)")->required();
  auto* oTitle = create->add_option("--title", title, "window title (40 bytes at most)");
  auto* oDest = create->add_option("--dest", dest,
                                   "default destination folder, or TEMP or COURANT (80 bytes)");
  auto* oDesc = create->add_option("--description", description, "description text (200 bytes)");
  auto* oAbout = create->add_option("--about", about, "about box text (70 bytes)");
  auto* oRun = create->add_option("--run", run, "extracted file to run afterwards (60 bytes)");
  auto* oWeb = create->add_option("--web", web, "web address (100 bytes)");
  create->add_flag("--overwrite", c.overwrite, "set the overwrite flag");
  create->add_flag("--show-options", c.showOptions, "show the option controls in the window");
  auto* oAsk = create->add_flag("--ask-password", askPassword,
                                "protect with a password typed on the terminal (32 bytes)");
  create->add_option("--password-file", passwordFile,
                     "protect with the password on the first line of this file")
      ->excludes(oAsk);
  create->add_option("--level", c.level, "compression level 0-9 (default 9)")
      ->check(CLI::Range(0, 9));
  create->add_flag("--side-file", c.sideFile,
                   "write the body to \"setup.1\" beside OUT and a stub without the marker");

  std::string archive;
  auto* list = app.add_subcommand("list", "names, sizes and compressed sizes");
  list->add_option("ARCHIVE", archive, "a self-extracting program or a \"setup.1\"")->required();
  auto* test = app.add_subcommand("test", "inflate every entry in memory and check it");
  test->add_option("ARCHIVE", archive, "a self-extracting program or a \"setup.1\"")->required();
  auto* info = app.add_subcommand("info", "the archive's settings (password shown as set/none)");
  info->add_option("ARCHIVE", archive, "a self-extracting program or a \"setup.1\"")->required();

  ExtractOptions x;
  std::string extractPasswordFile;
  auto* extract = app.add_subcommand("extract", "extract every entry, as the window does");
  extract->add_option("ARCHIVE", x.archive, "a self-extracting program or a \"setup.1\"")->required();
  extract->add_option("-o,--output", x.outDir, "destination folder (default: the current one)");
  extract->add_option("--password-file", extractPasswordFile,
                      "read the password from the first line of this file");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  try {
    Codepage cp = DefaultCodepage();
    if (!codepageName.empty() && !ParseCodepage(codepageName, cp))
      throw PackError("unknown code page '" + codepageName + "'", 2);

    if (*create) {
      c.codepage = cp;
      if (*oTitle) c.title = title;
      if (*oDest) c.dest = dest;
      if (*oDesc) c.description = description;
      if (*oAbout) c.about = about;
      if (*oRun) c.run = run;
      if (*oWeb) {
        c.web = web;
        auto bytes = reinterpret_cast<const uint8_t*>(web.data());
        using lumo::WebAddressKind;
        if (!web.empty() && lumo::ClassifyWebAddress(bytes, web.size()) == WebAddressKind::Other)
          std::cerr << "lumo-pack: warning: --web '" << web
                    << "' is neither a web address (http://, https://, ftp://, mailto:) nor a "
                       "host name; the WEB button will refuse it\n";
      }
      if (!passwordFile.empty()) c.password = PasswordFromFile(passwordFile);
      if (askPassword) {
        std::string first = AskOnTerminal("Password: ");
        if (AskOnTerminal("Password again: ") != first)
          throw PackError("the two passwords differ", 2);
        c.password = first;
      }
      CreateArchive(c);
      return 0;
    }
    if (*list) return List(archive, cp, std::cout);
    if (*test) return Test(archive, cp, std::cout);
    if (*info) return Info(archive, cp, std::cout);
    if (*extract) {
      x.codepage = cp;
      x.terminal = IsTerminal();
      x.askPassword = [&]() {
        if (!extractPasswordFile.empty()) return PasswordFromFile(extractPasswordFile);
        return AskOnTerminal("This archive is password protected. Password: ");
      };
      return Extract(x, std::cout, std::cerr);
    }
  } catch (const PackError& e) {
    std::cerr << "lumo-pack: " << e.what() << "\n";
    return e.exitCode;
  } catch (const std::exception& e) {
    std::cerr << "lumo-pack: " << e.what() << "\n";
    return 1;
  }
  return 2;
}
