// lumo-pack run as a user runs it, in a fresh folder with a stub of its own.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "archive_fixture.h"

namespace lumo {

using test::Bytes;
namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out, err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class Pack : public ::testing::Test {
 protected:
  test::TempDir dir;
  fs::path stub = dir.path / "stub.bin";

  void SetUp() override {
    Bytes s(1024);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint8_t>(i * 7 + 3);
    test::WriteFile(stub, s);
  }

  // Runs lumo-pack in the test folder, stdin from /dev/null.
  Result Run(const std::string& args, const std::string& exe = LUMO_PACK_EXE) {
    return Shell(exe + " " + args);
  }
  // Runs a command line in the test folder, stdin from /dev/null.
  Result Shell(const std::string& command) {
    std::string cmd =
        "cd " + Quote(dir.path.string()) + " && " + command + " </dev/null >.out 2>.err";
    int status = std::system(cmd.c_str());
    Result r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, test::ReadFile(dir.path / ".out"),
             test::ReadFile(dir.path / ".err")};
    fs::remove(dir.path / ".out");
    fs::remove(dir.path / ".err");
    return r;
  }
  void Write(const std::string& name, const std::string& data) {
    fs::create_directories((dir.path / name).parent_path());
    test::WriteFile(dir.path / name, data);
  }
  Bytes Image(const std::string& name) {
    std::string s = test::ReadFile(dir.path / name);
    return Bytes(s.begin(), s.end());
  }
};

}  // namespace lumo
