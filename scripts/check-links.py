#!/usr/bin/env python3
"""Checks every relative link in the repository's Markdown files: the file
or folder it names must exist, and an anchor (#part) must be a heading of
the file it points into (GitHub's anchors: the heading's text in lower case,
punctuation dropped, spaces as hyphens, repeats numbered -1, -2, ...) or an
<a id> or <a name> in it. Links with a scheme (https:, mailto:) are not
followed. Code blocks and inline code are skipped.

Usage: scripts/check-links.py [FILE.md...]   (default: every tracked .md)
Prints each broken link as FILE:LINE: and exits 1 if there is one.
"""
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LINK = re.compile(r"!?\[(?:[^\[\]]|\[[^\]]*\])*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
HTML_LINK = re.compile(r"<a\s[^>]*href=\"([^\"]+)\"", re.IGNORECASE)
HTML_ANCHOR = re.compile(r"<a\s[^>]*(?:id|name)=\"([^\"]+)\"", re.IGNORECASE)
FENCE = re.compile(r"^\s*(```|~~~)")
HEADING = re.compile(r"^ {0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text):
    """(line number, line) outside fenced code blocks, inline code blanked."""
    fenced = False
    for number, line in enumerate(text.splitlines(), 1):
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            yield number, re.sub(r"`[^`]*`", "``", line)


def heading_anchor(heading):
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading)  # a link's text only
    text = re.sub(r"<[^>]+>", "", text).replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text.lower())
    return text.replace(" ", "-")


def anchors_of(path, cache={}):
    if path not in cache:
        anchors, seen = set(), {}
        for _, line in prose_lines(path.read_text(encoding="utf-8")):
            match = HEADING.match(line)
            if match:
                anchor = heading_anchor(match.group(2))
                count = seen.get(anchor, 0)
                seen[anchor] = count + 1
                anchors.add(anchor if count == 0 else f"{anchor}-{count}")
            anchors.update(HTML_ANCHOR.findall(line))
        cache[path] = anchors
    return cache[path]


def broken_links(path):
    for number, line in prose_lines(path.read_text(encoding="utf-8")):
        for target in LINK.findall(line) + HTML_LINK.findall(line):
            if SCHEME.match(target):
                continue
            file_part, _, anchor = target.partition("#")
            destination = (path.parent / file_part).resolve() if file_part else path
            if not destination.exists():
                yield number, target, "no such file"
            elif anchor and destination.suffix == ".md" and anchor not in anchors_of(destination):
                yield number, target, f"no heading or anchor '{anchor}' in {destination.relative_to(ROOT)}"


def tracked_markdown():
    names = subprocess.run(["git", "-C", str(ROOT), "ls-files", "*.md"], check=True,
                           capture_output=True, text=True).stdout.split()
    return [ROOT / name for name in names]


def main(arguments):
    files = [pathlib.Path(a).resolve() for a in arguments] or tracked_markdown()
    broken = 0
    for path in files:
        for number, target, reason in broken_links(path):
            print(f"{path.relative_to(ROOT)}:{number}: {target}: {reason}")
            broken += 1
    print(f"check-links: {len(files)} files, {broken} broken links")
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
