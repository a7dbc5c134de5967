#!/usr/bin/env python3
"""Generates the effect's parameter description and the code generated from it.

    generate.py description OUT.json     the embedded description document
    generate.py view OUT.h OUT.cpp       the typed view of the parameters (`Parameters`)
    generate.py script OUT.js            the packs' script objects ("Script/PackedParameters.js")

Every run checks the parameter list against the counts the effect is known to have and
fails when they differ."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import description  # noqa: E402
import packs  # noqa: E402
import view  # noqa: E402


def write_if_changed(path: str, text: str) -> None:
    """Leaves an unchanged output untouched, so that what depends on it is not rebuilt."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def document_text(parameters: list[dict]) -> str:
    """The document with one parameter per line: compact, and still readable in a diff."""
    def compact(value) -> str:
        return json.dumps(value, ensure_ascii=False, separators=(",", ":"))

    lines = ",\n".join(compact(entry) for entry in parameters)
    pack_lines = ",\n".join(compact(pack) for pack in packs.build(parameters))
    return (f'{{"parameters":[\n{lines}\n],\n"packs":[\n{pack_lines}\n],\n'
            f'"packJSFilenames":{compact(packs.PACK_SCRIPTS)}}}\n')


def main(argv: list[str]) -> int:
    parameters = description.build()
    if argv[:1] == ["description"] and len(argv) == 2:
        write_if_changed(argv[1], document_text(parameters))
    elif argv[:1] == ["view"] and len(argv) == 3:
        header, source = view.generate(parameters, os.path.basename(argv[1]))
        write_if_changed(argv[1], header)
        write_if_changed(argv[2], source)
    elif argv[:1] == ["script"] and len(argv) == 2:
        write_if_changed(argv[1], packs.packed_parameters_script(parameters))
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
