"""The program's manifest: well-formed, and the settings Windows reads only when each element
sits in its own namespace (a misspelt namespace is ignored without a word)."""
import pathlib
import unittest
import xml.etree.ElementTree as ET

MANIFEST = pathlib.Path(__file__).resolve().parents[2] / "resources" / "lumo.manifest"
ASM_V1 = "urn:schemas-microsoft-com:asm.v1"
ASM_V3 = "urn:schemas-microsoft-com:asm.v3"
WS_2005 = "http://schemas.microsoft.com/SMI/2005/WindowsSettings"
WS_2016 = "http://schemas.microsoft.com/SMI/2016/WindowsSettings"


class Manifest(unittest.TestCase):
    def setUp(self):
        self.root = ET.parse(MANIFEST).getroot()

    def setting(self, namespace, name):
        found = self.root.findall(
            f"{{{ASM_V3}}}application/{{{ASM_V3}}}windowsSettings/{{{namespace}}}{name}")
        self.assertEqual(len(found), 1, name)
        return found[0].text

    def test_dpi_awareness_per_monitor_with_the_older_fallback(self):
        # Windows 10 1703 on: per monitor v2 (1607: v1); 8.1: "true/pm" per monitor; before: system.
        self.assertEqual(self.setting(WS_2016, "dpiAwareness"), "PerMonitorV2,PerMonitor")
        self.assertEqual(self.setting(WS_2005, "dpiAware"), "true/pm")

    def test_as_invoker_and_common_controls_6(self):
        self.assertEqual(self.root.tag, f"{{{ASM_V1}}}assembly")
        level = self.root.find(f".//{{{ASM_V3}}}requestedExecutionLevel")
        self.assertEqual(level.get("level"), "asInvoker")
        names = [e.get("name") for e in self.root.iter(f"{{{ASM_V1}}}assemblyIdentity")]
        self.assertIn("Microsoft.Windows.Common-Controls", names)


if __name__ == "__main__":
    unittest.main()
