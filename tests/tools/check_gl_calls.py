#!/usr/bin/env python3
"""Fails unless every OpenGL function a built plugin can call belongs to the
core profile of one OpenGL version, as Khronos' registry (gl.xml) defines it.

    check_gl_calls.py REGISTRY VERSION LIBRARY

The plugin reaches OpenGL 1.1 through the functions it imports from libGL and
everything later through the loader's (GLEW's) pointer variables __glewName,
which it imports by name too: its undefined dynamic symbols list every GL
function it can call (glX functions belong to the window system, not to GL). The core profile of a version is every command that
the features up to it require (for all profiles or for core) less those a
feature removes from core.
"""
import subprocess
import sys
import xml.etree.ElementTree as ET


def core_commands(registry, version):
    root = ET.parse(registry).getroot()
    wanted = tuple(int(part) for part in version.split("."))
    commands = set()
    for feature in root.findall("feature"):
        if feature.get("api") != "gl":
            continue
        if tuple(int(part) for part in feature.get("number").split(".")) > wanted:
            continue
        for block in feature:
            if block.get("profile") not in (None, "core"):
                continue
            names = {command.get("name") for command in block.findall("command")}
            if block.tag == "require":
                commands |= names
            elif block.tag == "remove":
                commands -= names
    return commands


def gl_calls(library):
    symbols = subprocess.run(["nm", "-D", "--undefined-only", library], check=True, capture_output=True,
                             text=True).stdout.split()
    calls = set()
    for symbol in symbols:
        name = symbol.split("@")[0]
        if name.startswith("__glew"):
            calls.add("gl" + name[len("__glew"):])
        elif name.startswith("gl") and not name.startswith(("glew", "glX")):
            calls.add(name)
    return calls


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    registry, version, library = sys.argv[1:]
    calls = gl_calls(library)
    outside = sorted(calls - core_commands(registry, version))
    print(f"{library}: {len(calls)} OpenGL functions")
    if outside:
        print(f"not in OpenGL {version} core: {' '.join(outside)}")
        return 1
    print(f"all in OpenGL {version} core")
    return 0


if __name__ == "__main__":
    sys.exit(main())
