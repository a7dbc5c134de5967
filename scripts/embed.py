#!/usr/bin/env python3
"""Writes a C++ source that holds a file's bytes as an array (see cmake/Embed.cmake)."""
import sys


def main() -> None:
    symbol, source, output = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    lines = []
    for start in range(0, len(data), 32):
        lines.append(",".join(str(b) for b in data[start:start + 32]) + ",")
    body = "\n".join(lines)
    text = (
        f"// Generated from {source.rsplit('/', 1)[-1]}; do not edit.\n"
        f'extern "C" const unsigned char {symbol}[] = {{\n{body}\n0}};\n'
        f'extern "C" const unsigned long long {symbol}_size = {len(data)}ULL;\n'
    )
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
