#!/usr/bin/env python3
"""tools/check-layers.py over small trees: each program folder is checked, each rule bites."""
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "tools", "check-layers.py")

CMAKE = """ap_library(engine_base DIRS engine/base DEPS Threads::Threads)
ap_library(engine_host DIRS engine/host DEPS engine_base)
ap_library(engine_testing DIRS engine/testing DEPS engine_host)
"""
# A tree that keeps every rule.
CLEAN = {
    "CMakeLists.txt": CMAKE,
    "engine/base/Log.h": "#pragma once\n#include <string>\n",
    "engine/host/Host.h": '#pragma once\n#include <SDL2/SDL.h>\n#include "engine/base/Log.h"\n',
    "engine/host/Loop.h": '#pragma once\n#include "engine/base/Log.h"\n',
    "engine/testing/Driver.h": '#pragma once\n#include "engine/host/Loop.h"\n',
    "services/ads/Ads.h": '#pragma once\n#include "engine/base/Log.h"\n',
    "Classes/app/Game.h": '#pragma once\n#include "services/ads/Ads.h"\n',
    "shell/Flags.h": '#pragma once\n#include "app/Game.h"\n#include "engine/host/Loop.h"\n',
    "desktop/main.cpp": '#include "shell/Flags.h"\n#include "engine/host/Loop.h"\n',
    "web/main.cpp": '#include <emscripten.h>\n#include "shell/Flags.h"\n',
    "tests/engine/T.cpp": '#include <SDL2/SDL.h>\n#include "engine/testing/Driver.h"\n',
    "bench/B.cpp": '#include "engine/testing/Driver.h"\n',
}


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)) or root, exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
        return r.returncode, r.stdout


class CheckLayers(unittest.TestCase):
    def test_a_clean_tree_passes(self):
        code, out = run(CLEAN)
        self.assertEqual((code, out), (0, ""))

    def test_each_crossing_is_named(self):
        cases = [
            # (file, its text, what the check must say about it)
            ("web/main.cpp", "#include <SDL2/SDL.h>\n",
             "web/main.cpp:1: #include <SDL2/SDL.h>  (only engine/"),
            ("web/main.cpp", '#include "engine/testing/Driver.h"\n', "(test support is for tests"),
            ("desktop/main.cpp", '#include "engine/testing/Driver.h"\n',
             "(test support is for tests"),
            ("shell/Flags.h", "#include <SDL2/SDL.h>\n", "shell/Flags.h:1"),
            ("web/main.cpp", '#include "engine/host/Host.h"\n',
             "(this header brings a wrapped library"),
            ("web/main.cpp", '#include "desktop/Flags.h"\n', "(web/ may use shell/, not desktop/)"),
            ("desktop/main.cpp", '#include "web/Page.h"\n', "(desktop/ may use shell/, not web/)"),
            ("shell/Flags.h", '#include "desktop/Flags.h"\n',
             "(shell/ is below both programs, not desktop/)"),
            ("Classes/app/Game.h", '#include "shell/Flags.h"\n', "(Classes may not use programs)"),
            ("services/ads/Ads.h", '#include "web/Page.h"\n', "(services may not use programs)"),
            ("phone/main.cpp", '#include "shell/Flags.h"\n',
             "phone/: C++ in a folder the layers do not name"),
        ]
        for path, text, said in cases:
            with self.subTest(path=path, text=text):
                files = dict(CLEAN)
                files[path] = text
                code, out = run(files)
                self.assertEqual(code, 1, out)
                self.assertIn(said, out)


if __name__ == "__main__":
    unittest.main()
