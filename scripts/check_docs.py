#!/usr/bin/env python3
"""Runs every command line of the README and of docs/ as written.

Each ```sh block of a file runs as one bash script (stopping at its first failure), in the order
of the file, in a fresh folder per file that holds the repository's samples/ and the stand-ins'
settings, with the given brimlow program first on the PATH. A `brimlow` command line in any other
code block is refused, so that none escapes the check. Exits with 1 when any block fails.
"""
import argparse
import os
import pathlib
import re
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
FENCE = re.compile(r"^```(\S*)\s*$")
BLOCK_SECONDS = 300


def code_blocks(text):
    """(language, line number of the fence, lines) of each fenced code block."""
    blocks, language, start, lines = [], None, 0, []
    for number, line in enumerate(text.splitlines(), 1):
        fence = FENCE.match(line)
        if fence and language is None:
            language, start, lines = fence.group(1), number, []
        elif line.strip() == "```" and language is not None:
            blocks.append((language, start, lines))
            language = None
        elif language is not None:
            lines.append(line)
    return blocks


def check_file(path, program_dir):
    """The failures of one file's blocks, and the number of blocks run."""
    failures, ran = [], 0
    name = path.relative_to(ROOT)
    with tempfile.TemporaryDirectory(prefix="brimlow-docs-") as folder:
        folder = pathlib.Path(folder)
        (folder / "samples").symlink_to(ROOT / "samples")
        env = dict(os.environ, PATH=f"{program_dir}{os.pathsep}{os.environ.get('PATH', '')}",
                   BRIMLOW_STANDIN_ROOT=str(folder / "stand-ins"))
        for language, line, lines in code_blocks(path.read_text(encoding="utf-8")):
            if language != "sh":
                stray = [text for text in lines if text.lstrip().startswith("brimlow ")]
                if stray:
                    failures.append(f"{name}:{line}: a command line outside a sh block: {stray[0].strip()}")
                continue
            ran += 1
            try:
                run = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", "\n".join(lines)], cwd=folder, env=env,
                                     stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=BLOCK_SECONDS)
                if run.returncode != 0:
                    failures.append(f"{name}:{line}: exit code {run.returncode}\n{run.stdout}{run.stderr}")
            except subprocess.TimeoutExpired:
                failures.append(f"{name}:{line}: still running after {BLOCK_SECONDS} s")
    return failures, ran


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True, type=pathlib.Path, help="the brimlow program to run")
    parser.add_argument("files", nargs="*", type=pathlib.Path,
                        help="Markdown files (default: README.md and docs/*.md)")
    arguments = parser.parse_args()
    files = [path.resolve() for path in arguments.files] or [ROOT / "README.md", *sorted((ROOT / "docs").glob("*.md"))]
    failures, ran = [], 0
    for path in files:
        file_failures, file_ran = check_file(path, arguments.program.resolve().parent)
        failures += file_failures
        ran += file_ran
    for failure in failures:
        print(failure, file=sys.stderr)
    print(f"{ran} command blocks in {len(files)} files checked: {len(failures)} problems")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
