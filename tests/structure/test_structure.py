"""The structure checks themselves (ctest runs them on the tree as structure.layers and
structure.function_length): each fails on a small tree that breaks its rule."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LAYERS = os.path.join(ROOT, "scripts", "check-layers")
LENGTH = os.path.join(ROOT, "scripts", "check-function-length")


def run(script, root):
    r = subprocess.run([sys.executable, script, root], capture_output=True, text=True)
    return r.returncode, r.stdout + r.stderr


class Tree:
    """A small tree with the real include table."""

    def __init__(self, files):
        self.dir = tempfile.TemporaryDirectory()
        os.makedirs(os.path.join(self.dir.name, "cmake"))
        shutil.copy(os.path.join(ROOT, "cmake", "layers.txt"), os.path.join(self.dir.name, "cmake"))
        for path, text in files.items():
            full = os.path.join(self.dir.name, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)

    def __enter__(self):
        return self.dir.name

    def __exit__(self, *exc):
        self.dir.cleanup()


class Layers(unittest.TestCase):
    def test_edges_outside_the_table_fail(self):
        good = {"platform/platform.h": "#include <cstdint>\n",
                "archive/a.h": '#include "platform/platform.h"\n',
                "toolkit/t.h": "#include <windows.h>\n",
                "ui/u.cpp": '#include "archive/a.h"\n#include "toolkit/t.h"\n'}
        cases = [
            ("archive includes toolkit", {"archive/b.cpp": '#include "toolkit/t.h"\n'},
             "archive -> toolkit"),
            ("toolkit includes ui", {"toolkit/v.h": '#include "ui/u.cpp"\n'}, "toolkit -> ui"),
            ("platform includes archive", {"platform/p.cpp": '#  include "archive/a.h"\n'},
             "platform -> archive"),
            ("relative path out of the folder", {"archive/sub/c.cpp": '#include "../../ui/u.cpp"\n'},
             "archive -> ui"),
            ("windows.h in archive", {"archive/w.cpp": "#include <windows.h>\n"}, "windows.h"),
            ("Windows header in platform.h",
             {"platform/platform.h": "#include <ShellAPI.h>\n"}, "ShellAPI.h"),
            ("Windows header through a header",
             {"archive/x.h": '#include "archive/y.h"\n', "archive/y.h": "#include <commctrl.h>\n"},
             "commctrl.h"),
            ("a folder without a row", {"newlayer/n.cpp": '#include "archive/a.h"\n'}, "no row"),
            ("a code page conversion in ui",
             {"ui/c.cpp": "int n = MultiByteToWideChar(CP_ACP, 0, s, 1, w, 2);\n"},
             "ui/c.cpp:1: calls MultiByteToWideChar"),
            ("the way back in components",
             {"components/d.cpp": "\n  WideCharToMultiByte(cp, 0, w, 1, s, 4, 0, 0);\n"},
             "components/d.cpp:2: calls WideCharToMultiByte"),
        ]
        # Conversions under platform/ and in tests are allowed.
        good["platform/p_win32.cpp"] = "int n = MultiByteToWideChar(cp, 0, s, 1, w, 2);\n"
        good["tests/t.cpp"] = "WideCharToMultiByte(CP_UTF8, 0, w, -1, s, 8, 0, 0);\n"
        with Tree(good) as root:
            code, out = run(LAYERS, root)
            self.assertEqual(code, 0, out)
        for label, extra, expected in cases:
            with self.subTest(label), Tree({**good, **extra}) as root:
                code, out = run(LAYERS, root)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)


def body(lines):
    return "".join(f"  x += {i};\n" for i in range(lines))


class FunctionLength(unittest.TestCase):
    def test_long_functions_are_found(self):
        # Each function's own lines: name line, body, closing brace.
        cases = [
            ("80 lines", "int F(int x) {\n" + body(78) + "}\n", None),
            ("81 lines", "int F(int x) {\n" + body(79) + "}\n", "F is 81 lines"),
            ("member, const, in a namespace",
             "namespace n {\nint C::G(int x) const\n{\n" + body(80) + "}\n}\n", "C::G is 83"),
            ("inline in a class", "struct S {\n  void H() override {\n" + body(80) + "  }\n};\n",
             "H is 82"),
            ("braces in strings, characters and comments",
             "int F(int x) {\n  const char* s = \"{{{\";\n  char c = '{';\n  // {\n  /* { */\n"
             + body(74) + "}\nint G() {\n" + body(79) + "}\n", "G is 81"),
            ("a lambda and a table are not functions of their own",
             "int t[] = {1,\n2};\nint F(int x) {\n  auto f = [&]() {\n" + body(10) + "  };\n"
             + body(66) + "}\n", None),
            ("control blocks at file level do not exist; if inside does not split",
             "int F(int x) {\n  if (x) {\n" + body(77) + "  }\n}\n", "F is 81"),
        ]
        for label, source, expected in cases:
            with self.subTest(label), Tree({"archive/f.cpp": source}) as root:
                code, out = run(LENGTH, root)
                if expected:
                    self.assertEqual(code, 1, out)
                    self.assertIn(expected, out)
                else:
                    self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main(verbosity=2)
