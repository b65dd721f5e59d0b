// lumo-pack: builds Lumo self-extracting archives and lists, tests, extracts and describes them.
// Exit codes: 0 done, 1 bad archive or failed extraction, 2 usage.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "archive/web_address.h"
#include "tools/lumo-pack/inputs.h"
#include "tools/lumo-pack/json.h"
#include "tools/lumo-pack/pack.h"

using namespace lumo::pack;

namespace {

// Reads one line from the terminal without echo. Never from the command line.
std::string AskOnTerminal(const char* prompt) {
  // The line is copied into a std::string, then the 512-byte buffer is wiped, so the stack copy
  // does not keep the password. A failed read is a usage error (exit 2).
  char buf[512];
  if (!lumo::ReadHiddenLine(prompt, buf, sizeof buf))
    throw PackError("cannot read the password from a terminal; use --password-file", 2);
  std::string line = buf;
  lumo::WipeSecret(buf, sizeof buf);
  return line;
}

// The first line of a file ("-": standard input): one final line break is not part of the
// password.
std::string PasswordFromFile(const std::string& path) {
  const bool standardInput = path == "-";
  // Standard input is used as it is and never closed; a named file is opened in binary mode so a
  // "\r" stays visible to the trim below.
  FILE* f = standardInput ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) throw PackError("cannot read the password file '" + path + "': " + SystemReason(), 2);
  std::string text;
  char buf[512];
  size_t n;
  // Reading goes on in 512-byte chunks until a line break has arrived, 4096 bytes are gathered or
  // the file ends. Only the first line is kept, e.g. "secret\r\nmore" gives "secret".
  while (text.find('\n') == std::string::npos && text.size() < 4096 &&
         (n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  if (!standardInput) std::fclose(f);
  lumo::WipeSecret(buf, sizeof buf);
  // An empty file or an empty first line gives an empty password.
  size_t end = text.find('\n');
  if (end != std::string::npos) text.resize(end);
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

// The command line: the subcommands and where their options land.
struct CommandLine {
  CLI::App app{
      "lumo-pack: builds Lumo self-extracting archives and lists, tests, extracts and "
      "describes them.\nA password alone gates the window and lumo-pack and does not encrypt "
      "the data;\n--encrypt encrypts the files and names with it (AES-256).\nExit codes: 0 done, 1 "
      "bad archive, failed "
      "extraction or (test) names "
      "Windows cannot create, 2 usage.\nSee lumo-pack(1)."};
  std::string codepageName;
  bool quiet = false;

  // After parsing, *create, *list and so on are true only for the subcommand that was given; Run
  // tests them in turn.
  CLI::App* create = nullptr;
  CreateOptions c;
  // The texts are parsed into plain strings. RunCreate copies only those whose option (oTitle and
  // the others) was given into c, so an explicit empty --title "" still counts as set.
  std::string title, dest, description, about, run, web, passwordFile;
  CLI::Option *oTitle, *oDest, *oDesc, *oAbout, *oRun, *oWeb;
  bool askPassword = false;

  CLI::App *list = nullptr, *test = nullptr, *info = nullptr;
  // archive and json are shared by list, test and info. Since exactly one subcommand is parsed,
  // they never clash.
  std::string archive;
  bool json = false;

  CLI::App* extract = nullptr;
  ExtractOptions x;
  // Shared by list, test and extract and read only through PasswordAskOf; create has its own
  // passwordFile.
  std::string extractPasswordFile;

  CommandLine();
  void AddCreate();
  void AddReaders();
};

CommandLine::CommandLine() {
  // Exactly one subcommand; none, or two, is a parse error and exits with 2.
  app.require_subcommand(1);
  app.set_version_flag("--version", "lumo-pack " LUMO_VERSION);
  app.add_option("--codepage", codepageName,
                 "code page of the archive's texts: 1252 (Linux default), ansi (Windows default), "
                 "874, 932, 936, 949, 950, 1250 to 1258, utf-8 or raw");
  app.add_flag("-q,--quiet", quiet,
               "no progress bar, summary, note or file list; warnings and errors only");
  // Lets --codepage and -q also follow the subcommand name.
  app.fallthrough();
  AddCreate();
  AddReaders();
}

void CommandLine::AddCreate() {
  create = app.add_subcommand("create", "write a self-extracting archive: STUB, body, settings");
  create->add_option("OUT", c.out, "archive to write")->required();
  create->add_option("--stub", c.stub,
                     "the extractor program (default: the lumo.exe that came with lumo-pack)");
  create
      ->add_option("files", c.files,
                   "files and folders to archive (lumo-pack.exe expands * and ? itself)")
      ->required();
  oTitle = create->add_option("--title", title, "window title (40 bytes at most)");
  oDest = create->add_option("--dest", dest,
                             "default destination folder, or TEMP or COURANT (80 bytes)");
  oDesc = create->add_option("--description", description, "description text (200 bytes)");
  oAbout = create->add_option("--about", about, "about box text (70 bytes)");
  oRun = create->add_option("--run", run, "extracted file to run afterwards (60 bytes)");
  oWeb = create->add_option("--web", web, "web address (100 bytes)");
  create->add_flag("--overwrite", c.overwrite, "set the overwrite flag");
  create->add_flag("--show-options", c.showOptions, "show the option controls in the window");
  auto* oAsk = create->add_flag("--ask-password", askPassword,
                                "gate extraction with a password typed on the terminal (32 bytes;"
                                " 1023 with --encrypt)");
  create
      ->add_option("--password-file", passwordFile,
                   "gate extraction with the password on the first line of this file "
                   "(-: standard input)")
      ->excludes(oAsk);
  create->add_flag("--encrypt", c.encrypt,
                   "encrypt the files, names and run-after command with the password "
                   "(AES-256-GCM, layout 2); the password is stored nowhere");
  create->add_option("--level", c.level, "compression level, 0 to 9 (default 9)")
      ->check(CLI::Range(0, 9));
  create->add_option("--jobs", c.jobs, "threads compressing, 1 to 64 (default: one per core)")
      ->check(CLI::Range(1, 64));
  create
      ->add_option("--layout", c.layout,
                   "1: the first layout (flat, at most 1000 files under 2 GB, texts in the "
                   "code page); 2: folders, UTF-8, any size (default: 1 when the content fits)")
      ->check(CLI::Range(1, 2));
  create->add_flag("--side-file", c.sideFile,
                   "write the body to \"setup.1\" beside OUT and a stub without the marker");
}

void CommandLine::AddReaders() {
  const char* what = "a self-extracting program or a \"setup.1\"";
  list = app.add_subcommand("list", "names, sizes and compressed sizes");
  list->add_option("ARCHIVE", archive, what)->required();
  list->add_flag("--json", json, "one JSON object (its fields: see the manual page)");
  list->add_option("--password-file", extractPasswordFile,
                   "an encrypted archive's password: the first line of this file (-: standard "
                   "input)");
  test = app.add_subcommand("test",
                            "inflate every entry in memory and check it; warn of names "
                            "Windows cannot create");
  test->add_option("ARCHIVE", archive, what)->required();
  test->add_option("--password-file", extractPasswordFile,
                   "an encrypted archive's password: the first line of this file (-: standard "
                   "input)");
  info = app.add_subcommand("info", "the archive's settings (password shown as set/none)");
  info->add_option("ARCHIVE", archive, what)->required();
  info->add_flag("--json", json, "one JSON object (its fields: see the manual page)");
  extract = app.add_subcommand("extract", "extract every entry, as the window does");
  extract->add_option("ARCHIVE", x.archive, what)->required();
  extract->add_option("-o,--output", x.outDir, "destination folder (default: the current one)");
  extract->add_option("--password-file", extractPasswordFile,
                      "read the password from the first line of this file (-: standard input)");
  extract
      ->add_option("-j,--jobs", x.jobs,
                   "entries inflated at once, 1 to " + std::to_string(lumo::kMaxJobs) +
                       " (default: one per processor)")
      ->check(CLI::Range(1, lumo::kMaxJobs));
}

// The WEB button opens only web addresses and host names; the archive is made all the same.
void WarnAboutWebAddress(const std::string& web) {
  auto bytes = reinterpret_cast<const uint8_t*>(web.data());
  // An empty --web is not checked. An address the button would refuse only draws a warning, and
  // the archive is still written.
  if (!web.empty() && lumo::ClassifyWebAddress(bytes, web.size()) == lumo::WebAddressKind::Other)
    std::cerr << "lumo-pack: warning: --web '" << web
              << "' is neither a web address (http://, https://, ftp://, mailto:) nor a host "
                 "name; the WEB button will refuse it\n";
}

// "created OUT: 3 files, 20000 bytes in, 9000 bytes out (45.0%)"
void PrintSummary(const std::string& out, const CreateSummary& s) {
  // The ratio stays empty when nothing was read in, avoiding a division by zero. Otherwise, e.g.
  // 9000 out of 20000 prints " (45.0%)".
  char ratio[32] = "";
  if (s.bytesIn > 0)
    std::snprintf(ratio, sizeof ratio, " (%.1f%%)", 100.0 * double(s.bytesOut) / double(s.bytesIn));
  std::cout << "created " << out << ": " << s.files << (s.files == 1 ? " file, " : " files, ")
            << s.bytesIn << " bytes in, " << s.bytesOut << " bytes out" << ratio << "\n";
}

int RunCreate(CommandLine& cl, Codepage cp) {
  CreateOptions& c = cl.c;
  c.codepage = cp;
  // Wildcards are expanded first, so everything after works on real names; a pattern that matches
  // nothing stops here with exit 2.
  c.files = ExpandWildcards(c.files);
  if (!cl.quiet) c.notes = &std::cerr;
  // Notes go to stderr unless quiet. The progress bar is drawn only when stdout is a terminal.
  if (lumo::OutputIsTerminal() && !cl.quiet) c.progress = &std::cout;
  if (*cl.oTitle) c.title = cl.title;
  if (*cl.oDest) c.dest = cl.dest;
  if (*cl.oDesc) c.description = cl.description;
  if (*cl.oAbout) c.about = cl.about;
  if (*cl.oRun) c.run = cl.run;
  if (*cl.oWeb) c.web = cl.web;
  if (c.web) WarnAboutWebAddress(*c.web);
  if (c.sideFile)
    std::cerr << "lumo-pack: warning: a signature on the program does not cover \"setup.1\": "
                 "whoever can replace that file changes what is extracted and run\n";
  if (!cl.passwordFile.empty()) c.password = PasswordFromFile(cl.passwordFile);
  if (cl.askPassword) {
    std::string first = AskOnTerminal("Password: ");
    // Asked twice; if the two answers differ, no archive is written and the exit code is 2.
    if (AskOnTerminal("Password again: ") != first) throw PackError("the two passwords differ", 2);
    c.password = first;
  }
  // Warnings are given only after every setting, the password included, has been filled in, just
  // before the archive is built.
  WarnAboutSettings(c, std::cerr);
  const CreateSummary summary = CreateArchive(c);
  if (!cl.quiet) PrintSummary(c.out, summary);
  return 0;
}

// The password from --password-file, else asked on the terminal.
PasswordAsk PasswordAskOf(const CommandLine& cl) {
  // cl is captured by reference, so the returned ask must not outlive cl; here cl lives through
  // all of main. The file is read, or the terminal asked, only when the ask is called.
  return [&cl]() {
    if (!cl.extractPasswordFile.empty()) return PasswordFromFile(cl.extractPasswordFile);
    return AskOnTerminal("This archive is password protected. Password: ");
  };
}

int RunExtract(CommandLine& cl, Codepage cp) {
  cl.x.codepage = cp;
  cl.x.terminal = lumo::OutputIsTerminal() && !cl.quiet;
  // A console stream is unbuffered (the Windows C runtime then writes the bar a character at a
  // time): buffered, each redraw goes out in one write when it is flushed.
  if (cl.x.terminal) std::setvbuf(stdout, nullptr, _IOFBF, 1 << 14);
  cl.x.askPassword = PasswordAskOf(cl);
  // A stream with a null buffer drops everything written to it, which is how quiet silences
  // extract's normal output while errors still reach std::cerr.
  std::ostream nowhere(nullptr);
  return Extract(cl.x, cl.quiet ? nowhere : std::cout, std::cerr);
}

int Run(CommandLine& cl) {
  Codepage cp = DefaultCodepage();
  // The platform default applies unless --codepage names a known code page; an unknown name is a
  // usage error.
  if (!cl.codepageName.empty() && !ParseCodepage(cl.codepageName, cp))
    throw PackError("unknown code page '" + cl.codepageName + "'", 2);
  if (*cl.create) return RunCreate(cl, cp);
  if (*cl.list)
    return cl.json ? ListJson(cl.archive, cp, std::cout, PasswordAskOf(cl))
                   : List(cl.archive, cp, std::cout, PasswordAskOf(cl));
  if (*cl.test) return Test(cl.archive, cp, std::cout, PasswordAskOf(cl));
  if (*cl.info)
    return cl.json ? InfoJson(cl.archive, cp, std::cout) : Info(cl.archive, cp, std::cout);
  if (*cl.extract) return RunExtract(cl, cp);
  // A usage exit, used only if no subcommand flag is set, which require_subcommand(1) leaves to no
  // parsed command line.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  lumo::RemoveTemporariesOnInterrupt();  // Ctrl+C leaves no temporary file behind
  CommandLine cl;
  // "/?" asks for help, as it does of Windows programs.
  std::vector<std::string> args;
  // CLI11's vector form of parse takes the arguments in reverse order. The loop therefore runs
  // from the last argument down and skips argv[0].
  for (int i = argc - 1; i > 0; --i)
    args.push_back(std::strcmp(argv[i], "/?") ? argv[i] : "--help");
  try {
    cl.app.parse(args);
  } catch (const CLI::ParseError& e) {
    int code = cl.app.exit(e);
    // app.exit prints the help or the error message. Help and version give 0, and every other
    // parse error is mapped to 2.
    return code == 0 ? 0 : 2;
  }
  try {
    return Run(cl);
  } catch (const PackError& e) {
    std::cerr << "lumo-pack: " << e.what() << "\n";
    return e.exitCode;
  } catch (const std::exception& e) {
    std::cerr << "lumo-pack: " << e.what() << "\n";
    return 1;
  }
}
