#!/usr/bin/env python3
"""The circle finder of library_cycles.py on small made-up programs.

Four libraries, three of them in a circle made partly through an include
written indented inside a block, the fourth reached from the circle but not
leading back: the finder fails, names the three and no other, and shows
each arrow of the circle. The same libraries without the include that closes
the circle pass.
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)
    return full


def run_finder(root, circle):
    src = os.path.join(root, "src")
    # alfa includes beta's header indented, inside a conditional block;
    # beta links gamma; gamma includes alfa's header (or not); alfa links
    # delta, which leads nowhere.
    a = write(src, "alfa/A.cpp", '#include "alfa/A.h"\n#if 1\n    #include "beta/B.h"\n#endif\n')
    write(src, "alfa/A.h", "#pragma once\n")
    b = write(src, "beta/B.cpp", '#include "beta/B.h"\n')
    write(src, "beta/B.h", "#pragma once\n")
    c = write(src, "gamma/C.cpp", '#include "gamma/C.h"\n' + ('#include "alfa/A.h"\n' if circle else ""))
    write(src, "gamma/C.h", "#pragma once\n")
    d = write(src, "delta/D.cpp", '#include "delta/D.h"\n')
    write(src, "delta/D.h", "#pragma once\n")
    listing = os.path.join(root, "libraries.txt")
    with open(listing, "w", encoding="utf-8") as f:
        for lib, links, files in (
            ("alfa", ["delta"], [a, os.path.join(src, "alfa/A.h")]),
            ("beta", ["gamma"], [b, os.path.join(src, "beta/B.h")]),
            ("gamma", [], [c, os.path.join(src, "gamma/C.h")]),
            ("delta", [], [d, os.path.join(src, "delta/D.h")]),
        ):
            f.write("library %s\n" % lib)
            for other in links:
                f.write("links %s\n" % other)
            for path in files:
                f.write("file %s\n" % path)
    done = subprocess.run([sys.executable, os.path.join(HERE, "library_cycles.py"), listing, src],
                          capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    failures = []
    with tempfile.TemporaryDirectory() as root:
        code, said = run_finder(root, True)
        if code != 1:
            failures.append("a circle exits %d, not 1" % code)
        if "The libraries alfa, beta, gamma form a circle:" not in said:
            failures.append("the circle is not named as alfa, beta, gamma")
        for arrow in ("alfa -> beta (alfa/A.cpp includes beta/B.h)", "beta -> gamma (links gamma)",
                      "gamma -> alfa (gamma/C.cpp includes alfa/A.h)"):
            if arrow not in said:
                failures.append("the arrow %r is not shown" % arrow)
        if "delta" in said:
            failures.append("delta, outside the circle, is named")
    with tempfile.TemporaryDirectory() as root:
        code, said_clear = run_finder(root, False)
        if code != 0:
            failures.append("no circle exits %d, not 0" % code)
        if "4 libraries, no circle" not in said_clear:
            failures.append("no circle is not said as such")
    for f in failures:
        print(f)
    if failures:
        print("--- the finder said, on the circle:\n" + said)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
