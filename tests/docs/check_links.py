#!/usr/bin/env python3
"""check_links.py ROOT [FILE...]: every relative link and picture in the Markdown files (ROOT's
README*.md and docs/*.md unless FILEs are named) names a file of ROOT that exists, and a
#fragment names a heading of the Markdown file it leads to, by the anchors the repository's
pages give headings. Prints each link that does not resolve; exits 1 if there is one."""
import re
import sys
import unicodedata
from pathlib import Path
from urllib.parse import unquote

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}#{1,6}[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
INLINE_LINK = re.compile(r"\]\(\s*(<[^>]*>|[^\s)]*)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")


def prose(text):
    """The lines outside fenced code, numbered from 1, with their code spans blanked."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        opening = FENCE.match(line)
        if fence:
            if opening and opening.group(1)[0] == fence[0] and len(opening.group(1)) >= len(fence):
                fence = None
        elif opening:
            fence = opening.group(1)
        else:
            yield number, CODE_SPAN.sub(lambda span: " " * len(span.group(0)), line)


def anchor(heading):
    """A heading's anchor: the text of links kept, lower case, letters, marks, numbers, "_" and
    "-" kept and every other character dropped, spaces turned into "-"."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", heading).replace("`", "").lower()
    kept = "".join(c for c in text if c in " -" or unicodedata.category(c)[0] in "LMN"
                   or unicodedata.category(c) == "Pc")
    return kept.replace(" ", "-")


def anchors(path):
    """The anchors of a Markdown file's headings; a heading met again gets "-1", "-2", ..."""
    found, seen = set(), {}
    for _, line in prose(path.read_text(encoding="utf-8")):
        heading = HEADING.match(line)
        if heading:
            name = anchor(heading.group(1))
            count = seen.get(name, 0)
            seen[name] = count + 1
            found.add(name if count == 0 else f"{name}-{count}")
    return found


def targets(path):
    """(line number, target) of each link and picture in a Markdown file."""
    for number, line in prose(path.read_text(encoding="utf-8")):
        found = [m.group(1) for m in INLINE_LINK.finditer(line)]
        reference = REFERENCE.match(line)
        if reference:
            found.append(reference.group(1))
        for target in found:
            yield number, target[1:-1] if target.startswith("<") else target


def problems(root, files):
    """One line for each link of `files` that does not resolve inside `root`."""
    root = root.resolve()
    found = []
    for path in files:
        for number, target in targets(path):
            if SCHEME.match(target):
                continue
            name, _, fragment = target.partition("#")
            where = f"{path.relative_to(root)}:{number}: {target}"
            led_to = (path.parent / unquote(name)).resolve() if name else path
            if not target:
                found.append(f"{where}(empty): a link that leads nowhere")
            elif not led_to.is_relative_to(root) or not led_to.exists():
                found.append(f"{where}: no such file in the repository")
            elif fragment and led_to.suffix == ".md" and unquote(fragment) not in anchors(led_to):
                found.append(f"{where}: no heading of {led_to.relative_to(root)} has this anchor")
    return found


def main(arguments):
    root = Path(arguments[0])
    files = [Path(name).resolve() for name in arguments[1:]] or sorted(
        [*root.resolve().glob("README*.md"), *root.resolve().glob("docs/*.md")])
    found = problems(root, files)
    for line in found:
        print(line)
    print(f"{len(files)} files, {len(found)} links that do not resolve")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
