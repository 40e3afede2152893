#!/usr/bin/env python3
"""Lists the include edges between the layers and fails on one that runs upward.

    python3 scripts/check_layers.py [--root DIR] [--quiet]

Each layer folder may include its own files and those of the layers below it
(the order below; folders on one line are siblings and may not include each
other). An include that reaches a layer above, a sibling, or another folder of
the tree (tests/, bench/...) is an error: it is printed with its file and line,
and the exit status is 1. The build enforces the same order through each
library's include root; this check names every offending line at once, before
anything is compiled, and also sees a relative include ("../bridge/Game.h").

Includes of anything that is not a folder of the tree (the standard library,
system libraries, generated headers) are not edges and are ignored.
"""

import argparse
import os
import re
import sys
from collections import Counter
from pathlib import Path

# Bottom to top; docs/architecture.md shows the same graph.
LAYERS = [
    ["engine"],
    ["base"],
    ["net"],
    ["core"],
    ["update"],
    ["views"],
    ["ui", "support"],
    ["bridge"],
    ["tools", "demo"],
    ["app"],
]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}

SOURCE_SUFFIXES = {".h", ".hpp", ".inl", ".cpp", ".cc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def included_folder(root, source, quote, name):
    """The folder of the tree that `name`, included from `source`, lies in; None for anything outside it."""
    path = root / name
    if quote == '"' and (source.parent / name).exists():
        path = source.parent / name  # the including file's own folder is searched first
    try:
        parts = Path(os.path.normpath(path)).relative_to(root).parts
    except ValueError:
        return None
    return parts[0] if len(parts) > 1 and (root / parts[0]).is_dir() else None


def problem(source_folder, target_folder):
    """Why an include from one folder into another is not allowed, or None."""
    if target_folder == source_folder:
        return None
    if target_folder not in RANK:
        return f"{target_folder}/ is not a layer"
    if RANK[target_folder] > RANK[source_folder]:
        return f"{target_folder}/ lies above {source_folder}/"
    if RANK[target_folder] == RANK[source_folder]:
        return f"{target_folder}/ is a sibling of {source_folder}/"
    return None


def check(root):
    """(edge counts, error lines) for the tree at `root`."""
    edges = Counter()
    errors = []
    for folder in sorted(RANK):
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in SOURCE_SUFFIXES or not source.is_file():
                continue
            lines = source.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = included_folder(root, source, match.group(1), match.group(2))
                if target is None or target == folder:
                    continue
                edges[(folder, target)] += 1
                why = problem(folder, target)
                if why:
                    where = source.relative_to(root)
                    errors.append(f"{where}:{number}: includes {match.group(2)}, but {why}")
    return edges, errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", type=Path, default=Path(__file__).resolve().parent.parent,
                        help="the tree to check (default: this repository)")
    parser.add_argument("--quiet", action="store_true", help="print only the errors")
    args = parser.parse_args()
    root = args.root.resolve()

    edges, errors = check(root)
    if not args.quiet:
        print("Include edges between layers (includes):")
        for (source, target), count in sorted(edges.items(), key=lambda e: (-RANK.get(e[0][0], -1), e[0])):
            mark = "  UPWARD" if problem(source, target) else ""
            print(f"  {source} -> {target} ({count}){mark}")
    for error in errors:
        print(f"error: {error}", file=sys.stderr)
    if errors:
        print(f"check_layers: {len(errors)} include(s) against the layer order", file=sys.stderr)
        return 1
    if not args.quiet:
        print("check_layers: no include runs upward")
    return 0


if __name__ == "__main__":
    sys.exit(main())
