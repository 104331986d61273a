#!/usr/bin/env python3
"""Builds and runs every C, C++, Python and Java snippet of the
documentation, as a reader would copy it: each ```c, ```cpp, ```python and
```java block of the repository's Markdown files (docs/design/ aside, which
records history) is a whole program, unless its opening line names it a
fragment (```java fragment). C is built as C11 and C++ as C++20 with
warnings as errors against include/ and the library in BUILD, Python runs
under /usr/bin/python3 with the package in python/ and KORVEL_LIBRARY
pointing at BUILD's library, and Java runs from its source file
(java -cp korvel.jar Snippet.java) in a folder of its own holding only a
copy of BUILD's korvel.jar, with a cache folder of its own and that folder
as java.library.path, so that the jar's own natives are the ones loaded,
not an installed korvel. Every program must exit 0. (The ```js and ```ts
blocks are the web package's: its tests type-check them,
web/test-bundlers/run.mjs.)

Usage: scripts/check-snippets.py BUILD [FILE.md...]
       (BUILD: a build folder holding libkorvel.so, e.g. build-release;
        default files: every tracked .md outside docs/design/)
Prints each snippet as FILE:LINE and its result; exits 1 if one fails.
"""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
FENCE = re.compile(r"^(\s*)(```|~~~)\s*([\w+-]*)((?:[ \t]+[\w-]+)*)\s*$")
LANGUAGES = {"c": ".c", "cpp": ".cpp", "c++": ".cpp", "python": ".py", "java": ".java"}
WARNINGS = ["-Wall", "-Wextra", "-Wpedantic", "-Werror"]


def snippets(path):
    """(first line number, language, code) of each C, C++, Python or Java block, fragments aside."""
    lines = path.read_text(encoding="utf-8").splitlines()
    block = None
    for number, line in enumerate(lines, 1):
        match = FENCE.match(line)
        if block is None:
            if match and match.group(3):
                fragment = "fragment" in match.group(4).split()
                block = (number + 1, match.group(1), match.group(2), "" if fragment else match.group(3).lower(), [])
        elif match and not match.group(3) and match.group(2) == block[2]:
            start, indent, _, language, body = block
            if language in LANGUAGES:
                yield start, language, "\n".join(l[len(indent):] if l.startswith(indent) else l for l in body) + "\n"
            block = None
        else:
            block[4].append(line)


def commands(language, source, program, build):
    if language == "java":
        return [["java", "-Djava.library.path=.", "-cp", "korvel.jar", source.name]]
    library = ["-I", str(ROOT / "include"), "-L", str(build), "-lkorvel", f"-Wl,-rpath,{build}"]
    if language == "c":
        return [["cc", "-std=c11", *WARNINGS, str(source), *library, "-o", str(program)], [str(program)]]
    if language in ("cpp", "c++"):
        return [["c++", "-std=c++20", *WARNINGS, str(source), *library, "-o", str(program)], [str(program)]]
    return [["/usr/bin/python3", str(source)]]


def check(path, start, language, code, build, work):
    stem = f"{path.relative_to(ROOT).as_posix().replace('/', '_')}_{start}"
    environment = dict(os.environ, KORVEL_LIBRARY=str(build / "libkorvel.so"), PYTHONPATH=str(ROOT / "python"))
    if language == "java":
        work = work / stem
        work.mkdir()
        if not (build / "korvel.jar").exists():
            return f"no korvel.jar in {build}; build it with a JDK installed"
        shutil.copy(build / "korvel.jar", work / "korvel.jar")
        environment["XDG_CACHE_HOME"] = str(work / "cache")
    source = work / (stem + LANGUAGES[language])
    source.write_text(code, encoding="utf-8")
    for command in commands(language, source, work / stem, build):
        try:
            done = subprocess.run(command, cwd=work, env=environment, capture_output=True, text=True, timeout=120)
        except subprocess.TimeoutExpired:
            return f"timed out: {' '.join(command)}"
        if done.returncode != 0:
            return f"exit {done.returncode}: {' '.join(command)}\n{done.stdout}{done.stderr}"
    return None


def tracked_markdown():
    names = subprocess.run(["git", "-C", str(ROOT), "ls-files", "*.md"], check=True,
                           capture_output=True, text=True).stdout.split()
    return [ROOT / name for name in names if not name.startswith("docs/design/")]


def main(arguments):
    if not arguments:
        sys.exit(__doc__)
    build = pathlib.Path(arguments[0]).resolve()
    if not (build / "libkorvel.so").exists():
        sys.exit(f"check-snippets: no libkorvel.so in {build}; build the library first")
    files = [pathlib.Path(a).resolve() for a in arguments[1:]] or tracked_markdown()
    checked = failed = 0
    with tempfile.TemporaryDirectory() as directory:
        for path in files:
            for start, language, code in snippets(path):
                checked += 1
                error = check(path, start, language, code, build, pathlib.Path(directory))
                where = f"{path.relative_to(ROOT)}:{start} ({language})"
                if error:
                    failed += 1
                    print(f"FAILED {where}: {error}")
                else:
                    print(f"ok     {where}")
    print(f"check-snippets: {checked} snippets, {failed} failed")
    return 1 if failed or checked == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
