#!/usr/bin/env python3
"""Every relative link in README.md and docs/*.md leads somewhere.

    check-links.py ROOT

Reads README.md and every .md file under docs/ in ROOT and checks each
relative link, inline ([text](target)) or by reference ([label]: target):
the file must exist, and an anchor (#heading) must name a heading of that
file as GitHub makes its anchors.  Links to other sites and mail addresses
are left alone, and so is text in code blocks and code spans.  Prints each
broken link as FILE:LINE: TARGET: WHY and exits 1 when there is one; 0 and
a count otherwise.
"""
import os
import re
import sys

INLINE = re.compile(r"(?<!!)\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
IMAGE = re.compile(r"!\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+.*)?$")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
FENCE = re.compile(r"^\s{0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")


def slug(heading):
    """The anchor GitHub gives a heading."""
    text = re.sub(r"<[^>]+>", "", heading).strip().lower()
    text = text.replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def lines_outside_code(path):
    """(number, text) of each line that is not inside a fenced or indented
    code block, with code spans blanked out."""
    fenced = False
    previous_blank = True
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.rstrip("\n")
            if FENCE.match(line):
                fenced = not fenced
                continue
            if fenced:
                continue
            if line.startswith("    ") and previous_blank and not line.lstrip().startswith(("-", "*", "|")):
                # An indented code block begins after a blank line; its
                # lines stay "blank-preceded" for the next one.
                continue
            previous_blank = line.strip() == ""
            yield number, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)


def anchors(path, cache={}):
    if path not in cache:
        seen = {}
        found = set()
        for _, line in lines_outside_code(path):
            match = HEADING.match(line)
            if not match:
                continue
            base = slug(match.group(2))
            count = seen.get(base, 0)
            seen[base] = count + 1
            found.add(base if count == 0 else "%s-%d" % (base, count))
        cache[path] = found
    return cache[path]


def documents(root):
    found = []
    readme = os.path.join(root, "README.md")
    if os.path.isfile(readme):
        found.append(readme)
    for folder, _, files in os.walk(os.path.join(root, "docs")):
        found.extend(os.path.join(folder, name) for name in sorted(files) if name.endswith(".md"))
    return found


def check(path, target):
    """Why the link is broken, or None."""
    if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target) or target.startswith("//"):
        return None
    file_part, _, anchor = target.partition("#")
    destination = path if file_part == "" else os.path.normpath(
        os.path.join(os.path.dirname(path), file_part))
    if not os.path.exists(destination):
        return "no such file"
    if anchor:
        if not destination.endswith(".md") or os.path.isdir(destination):
            return "an anchor into a file that has no headings"
        if anchor.lower() not in anchors(destination):
            return "no heading with that anchor"
    return None


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: check-links.py ROOT\n")
        return 2
    root = argv[1]
    broken = 0
    total = 0
    for path in documents(root):
        for number, line in lines_outside_code(path):
            targets = [m.group(1) for m in INLINE.finditer(line)]
            targets += [m.group(1) for m in IMAGE.finditer(line)]
            reference = REFERENCE.match(line)
            if reference:
                targets.append(reference.group(1))
            for target in targets:
                total += 1
                why = check(path, target)
                if why:
                    broken += 1
                    print("%s:%d: %s: %s" % (os.path.relpath(path, root), number, target, why))
    if broken:
        print("%d of %d relative links broken" % (broken, total))
        return 1
    print("all %d links lead somewhere" % total)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
