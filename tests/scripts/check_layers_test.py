#!/usr/bin/env python3
"""scripts/check_layers.py on small trees with planted includes, and on this repository."""

import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

REPOSITORY = Path(__file__).resolve().parent.parent.parent
CHECK = REPOSITORY / "scripts" / "check_layers.py"


def run_check(root):
    return subprocess.run([sys.executable, str(CHECK), "--root", str(root)], capture_output=True, text=True)


class CheckLayersTest(unittest.TestCase):
    def check_tree(self, planted_file, planted_line):
        """Runs the check on a tree of one header per layer plus `planted_line` in `planted_file`."""
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder)
            for layer in ["engine", "base", "net", "core", "views", "ui", "support", "bridge", "tests"]:
                (root / layer).mkdir()
                (root / layer / "Thing.h").write_text("#pragma once\n")
            source = root / planted_file
            source.parent.mkdir(parents=True, exist_ok=True)
            source.write_text('#include "engine/Thing.h"\n\n#include <string>\n' + planted_line + "\n")
            return run_check(root)

    def test_includes_that_run_upward_or_sideways_fail_naming_the_line(self):
        cases = [
            ("net/Service.cpp", '#include "bridge/Thing.h"', "net/Service.cpp:4: includes bridge/Thing.h"),
            ("core/utils/Deep.h", "#include <views/Thing.h>", "core/utils/Deep.h:4: includes views/Thing.h"),
            ("net/Service.cpp", '#include "../bridge/Thing.h"', "net/Service.cpp:4: includes ../bridge/Thing.h"),
            ("ui/Widget.cpp", '#include "support/Thing.h"', "support/ is a sibling of ui/"),
            ("core/Loader.cpp", '#  include "tests/Thing.h"', "tests/ is not a layer"),
        ]
        for planted_file, planted_line, expected in cases:
            with self.subTest(planted_line, file=planted_file):
                result = self.check_tree(planted_file, planted_line)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(expected, result.stderr)
                self.assertIn("UPWARD", result.stdout)

    def test_includes_that_run_downward_or_leave_the_tree_pass(self):
        cases = [
            ("bridge/Game.cpp", '#include "net/Thing.h"'),
            ("net/Service.cpp", '#include "base/Thing.h"'),
            ("views/View.cpp", '#include "Thing.h"'),           # its own folder
            ("core/utils/Deep.h", '#include "../Thing.h"'),     # still core/
            ("net/Service.cpp", "#include <nlohmann/json.hpp>"),  # not a folder of the tree
            ("net/Service.cpp", '#include "Generated.g.h"'),
            ("net/Service.cpp", '// #include "bridge/Thing.h" (commented out)'),
        ]
        for planted_file, planted_line in cases:
            with self.subTest(planted_line, file=planted_file):
                result = self.check_tree(planted_file, planted_line)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                self.assertNotIn("UPWARD", result.stdout)

    def test_the_edges_are_listed_with_their_counts(self):
        result = self.check_tree("bridge/Game.cpp", '#include "net/Thing.h"')
        self.assertIn("bridge -> net (1)", result.stdout)
        self.assertIn("bridge -> engine (1)", result.stdout)

    def test_this_repository_has_no_upward_include(self):
        result = run_check(REPOSITORY)
        self.assertEqual(result.returncode, 0, result.stderr)


if __name__ == "__main__":
    unittest.main()
