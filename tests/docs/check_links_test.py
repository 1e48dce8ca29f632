#!/usr/bin/env python3
"""The link check itself: the anchors the repository's pages give Japanese and repeated headings,
and the broken links it must report, in a small tree of guides made for the test."""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_links  # noqa: E402

GUIDE = """# Guide

[Japanese](README.ja.md#windows-で使う) [trouble](README.ja.md#うまくいかないとき)
[again](docs/notes.md#on-windows-1) [quoted](README.ja.md#抽出開始を押す)
![missing picture](docs/none.png) [gone](missing.md) [no anchor](docs/notes.md#nowhere)
[outside](../elsewhere.md) [web](https://example.org/x.md) `[code](gone.md)`
[self](#guide) [encoded](README.ja.md#%E3%81%86%E3%81%BE%E3%81%8F%E3%81%84%E3%81%8B%E3%81%AA%E3%81%84%E3%81%A8%E3%81%8D)

```
[fenced](gone.md)
```

[reference]: docs/absent.md
"""
JAPANESE = """# 案内

## Windows で使う

## うまくいかないとき

## 「抽出開始」を押す
"""
NOTES = """# Notes

## On Windows

## On Windows
"""


class CheckLinks(unittest.TestCase):
    def test_anchors_of_headings(self):
        cases = [
            ("Windows で使う", "windows-で使う"),
            ("「抽出開始」を押す", "抽出開始を押す"),
            ("詳しい資料（英語）", "詳しい資料英語"),
            ("When a search fails", "when-a-search-fails"),
            ("The `qt.conf` file", "the-qtconf-file"),
            ("A [linked](x.md) heading_name", "a-linked-heading_name"),
        ]
        for heading, expected in cases:
            with self.subTest(heading=heading):
                self.assertEqual(check_links.anchor(heading), expected)

    def test_reports_each_link_that_does_not_resolve(self):
        with tempfile.TemporaryDirectory() as folder:
            root = Path(folder) / "repository"
            (root / "docs").mkdir(parents=True)
            (root / "README.md").write_text(GUIDE, encoding="utf-8")
            (root / "README.ja.md").write_text(JAPANESE, encoding="utf-8")
            (root / "docs" / "notes.md").write_text(NOTES, encoding="utf-8")
            (Path(folder) / "elsewhere.md").write_text("# Elsewhere\n", encoding="utf-8")
            files = [root / "README.md", root / "README.ja.md", root / "docs" / "notes.md"]
            reported = [line.split(": ")[0:2] for line in check_links.problems(root, files)]
            self.assertEqual(reported, [
                ["README.md:5", "docs/none.png"],
                ["README.md:5", "missing.md"],
                ["README.md:5", "docs/notes.md#nowhere"],
                ["README.md:6", "../elsewhere.md"],
                ["README.md:13", "docs/absent.md"],
            ])
            self.assertEqual(check_links.main([str(root), str(root / "README.ja.md")]), 0)
            self.assertEqual(check_links.main([str(root)]), 1)


if __name__ == "__main__":
    unittest.main()
