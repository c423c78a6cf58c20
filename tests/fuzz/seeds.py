#!/usr/bin/env python3
"""Writes the plugMain fuzzer's seed corpus (tests/fuzz/corpus/).

Each seed is a short call sequence in the fuzzer's input format (see the top
of plugmain_fuzzer.cpp). Most of them set parameters first: debris, the shared
targets of a reduced render scale and the stabiliser are reached only when an
input turns them on, which random bytes seldom do.

    python3 tests/fuzz/seeds.py    # rewrites tests/fuzz/corpus/
"""
import pathlib

# Operations, in the order of the fuzzer's Op enum.
CALL, INSTANTIATE, DEINSTANTIATE, FRAME, SET_PARAMETER, SET_TIME, RESIZE, HOST_STATE, DEINITIALISE, FRAMES = range(10)

# Parameter indexes as the plugin registers them.
PARAMETERS = {
    "Blob_Source": 0, "Threshold": 1, "Volume_3D": 10, "Studio_3D": 12, "Debris": 13, "Material": 16,
    "Edge_Smooth": 17, "Inertia": 18, "Scope": 19, "Mask_Source": 20, "Render_Scale": 22,
}

# Value bytes: 0..15 pick a hostile value, 16 + 8 * v the value v.
NAN, INFINITY, HUGE, NEGATIVE, DENORMAL = 0, 2, 4, 7, 9


def value(v):
    return 16 + int(v * 8)


def instantiate(slot=0):
    return [INSTANTIATE, slot, 0]  # 0: the ordinary viewport


def set_parameter(name, v, slot=0, raw=False):
    return [SET_PARAMETER, slot, PARAMETERS[name], v if raw else value(v)]


def frames(count, slot=0):
    """count ordinary frames, in runs of at most four."""
    ops = []
    while count > 0:
        ops += [FRAMES, slot, min(count, 4) - 1]
        count -= 4
    return ops


def hostile_frame(slot=0, output=0, viewport=7, time=255, texture=255, sizes=255, record=255):
    """A frame whose every choice is given; 255 and 7 mean the ordinary one."""
    return [FRAME, slot, output, viewport, time, texture, sizes, record]


def call(code, who=0, *operands):
    return [CALL, code, who, *operands]


SEEDS = {
    "person-stabiliser-debris": instantiate()
    + set_parameter("Scope", 1) + set_parameter("Blob_Source", 2) + set_parameter("Debris", 1)
    + set_parameter("Material", 1) + frames(8),
    "materials": instantiate() + set_parameter("Debris", 1) + set_parameter("Blob_Source", 0)
    + sum((set_parameter("Material", m) + frames(2) for m in range(2, 12, 3)), []),
    "studio3d-half-scale": instantiate()
    + set_parameter("Studio_3D", 1) + set_parameter("Volume_3D", 1) + set_parameter("Render_Scale", 3) + frames(6),
    "three-quarter-scale-luma": instantiate()
    + set_parameter("Render_Scale", 2) + set_parameter("Mask_Source", 1) + set_parameter("Scope", 1) + frames(4),
    "motion-source": instantiate() + set_parameter("Blob_Source", 0) + frames(8),
    "two-instances": instantiate(0) + instantiate(1) + set_parameter("Render_Scale", 3, 1)
    + frames(2, 0) + frames(2, 1) + [DEINSTANTIATE, 0] + frames(2, 1),
    "hostile-textures": instantiate() + set_parameter("Scope", 1) + frames(2)
    + hostile_frame(texture=1) + hostile_frame(texture=3) + hostile_frame(sizes=3) + hostile_frame(sizes=6)
    + hostile_frame(sizes=5) + hostile_frame(texture=4),
    "hostile-time": instantiate() + set_parameter("Debris", 1) + set_parameter("Material", 2) + frames(2)
    + hostile_frame(time=1) + hostile_frame(time=4) + hostile_frame(time=5) + hostile_frame(time=3) + frames(2),
    "hostile-values": instantiate() + set_parameter("Inertia", NAN, raw=True)
    + set_parameter("Edge_Smooth", INFINITY, raw=True) + set_parameter("Debris", HUGE, raw=True)
    + set_parameter("Threshold", DENORMAL, raw=True) + frames(3),
    "host-state": instantiate() + [HOST_STATE, 0xFF] + frames(2) + [HOST_STATE, 0x0F] + hostile_frame(viewport=0)
    + hostile_frame(record=2) + hostile_frame(output=1),
    # A plain index (23: one past the last parameter), then 1: no garbage in the high half.
    "prototype-questions": sum((call(code, 0, 23, 1) for code in (4, 5, 6, 15, 31, 32, 43, 45, 47)), [])
    + call(41, 0, 24) + call(50, 0, 22, 2, 1, 1) + call(35, 0, 16, 11, 1) + call(48, 0, 0, 0, 1),
    "deinitialise-while-alive": instantiate() + frames(1) + [DEINITIALISE] + call(51, 1, 3, 3, 1, 1) + frames(1)
    + [DEINITIALISE] + [DEINSTANTIATE, 0],
}


def main():
    corpus = pathlib.Path(__file__).resolve().parent / "corpus"
    corpus.mkdir(exist_ok=True)
    for old in corpus.iterdir():
        old.unlink()
    for name, ops in SEEDS.items():
        (corpus / name).write_bytes(bytes(ops))


if __name__ == "__main__":
    main()
