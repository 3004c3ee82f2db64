#!/usr/bin/env python3
"""Checks of the desktop tests' shared module against the program itself: the settings record
it writes is the one halvane-sim reads, the panel points hit the rows the program hits, and two
private screens started at once get displays of their own.

usage: test_halvane_desktop.py HALVANE_SIM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import halvane_desktop as hd  # noqa: E402

SIM = None


class SettingsRecord(unittest.TestCase):
    def test_the_program_reads_what_the_module_writes(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "halvane.ini"), "wb") as f:
                f.write(hd.settings_record(4500, 3000, face=hd.HOURS24, chime=hd.CHIME_QUARTERLY, in_front=True,
                                           music=False, auto_hide=True))
            script = (f"dir {folder}\nstart\nrun 100ms\n"
                      "expect SettingsRecord.left 4500\nexpect SettingsRecord.top 3000\n"
                      "expect SettingsRecord.face 3\nexpect SettingsRecord.chime 3\n"
                      "expect SettingsRecord.notTopmost 0\nexpect SettingsRecord.music 0\n"
                      "expect SettingsRecord.autoHide 1\nexpect SettingsRecord.effects 1\nclose\n")
            r = subprocess.run([SIM], input=script, capture_output=True, text=True, timeout=60)
            self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr)
            # What the program saved reads back as the same options.
            with open(os.path.join(folder, "halvane.ini"), "rb") as f:
                saved = hd.read_settings(f.read())
            self.assertEqual((saved["face"], saved["chime"], saved["not_topmost"], saved["auto_hide"]), (3, 3, 0, 1))

    def test_a_short_file_has_no_record(self):
        self.assertIsNone(hd.read_settings(b"\x01\x00\x05"))
        self.assertIsNone(hd.read_settings(hd.settings_record(0, 0)[:15]))


class PanelPoints(unittest.TestCase):
    def test_every_point_lies_strictly_inside_its_row_and_no_other(self):
        for key, (x0, x1, y0, y1) in hd.PANEL_ROWS.items():
            x, y = hd.panel_point(*key)
            self.assertTrue(x0 < x < x1 and y0 < y < y1, key)
            others = [k for k, (a0, a1, b0, b1) in hd.PANEL_ROWS.items() if k != key and a0 < x < a1 and b0 < y < b1]
            self.assertEqual(others, [], key)

    def test_the_program_takes_exit_where_the_module_clicks(self):
        x, y = hd.panel_point("Exit")
        script = f"start\nrun 3s\nclick right 40 60 clock\nrun 500ms\nclick left {x} {y} panel\nrun 500ms\nexpect ended true\n"
        r = subprocess.run([SIM], input=script, capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout[-2000:] + r.stderr)


class PrivateScreens(unittest.TestCase):
    def test_two_screens_started_together_have_displays_of_their_own(self):
        try:
            a, b = hd.XServer(320, 240), hd.XServer(320, 240)
        except hd.Skip as e:
            self.skipTest(str(e))
        try:
            self.assertNotEqual(a.display, b.display)
            if shutil.which("xdpyinfo"):
                for x in (a, b):
                    r = subprocess.run(["xdpyinfo"], env=x.env(), capture_output=True, text=True, timeout=30)
                    self.assertIn("320x240", r.stdout)
        finally:
            a.close()
            b.close()


if __name__ == "__main__":
    SIM = sys.argv.pop(1)
    unittest.main()
