// lumo-pack run as a user runs it, in a scratch folder: shared by the lumo-pack tests.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "archive_fixture.h"

namespace lumo::test {

struct Result {
  int code;
  std::string out, err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class PackRun : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path stub = dir.path / "stub.bin";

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
    std::filesystem::remove(dir.path / ".out");
    std::filesystem::remove(dir.path / ".err");
    return r;
  }
  void Write(const std::string& name, const std::string& data) {
    std::filesystem::create_directories((dir.path / name).parent_path());
    test::WriteFile(dir.path / name, data);
  }
  Bytes Image(const std::string& name) {
    std::string s = test::ReadFile(dir.path / name);
    return Bytes(s.begin(), s.end());
  }
};

inline std::string Random(size_t n, uint32_t seed) {
  std::string s(n, 0);
  for (char& c : s) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
  return s;
}

}  // namespace lumo::test
