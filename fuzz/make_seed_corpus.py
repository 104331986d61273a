#!/usr/bin/env python3
"""Writes the seed corpus in fuzz/corpus/: one small input per interesting
kind of call, so a short CI run starts from every fill, capacity and box
mode instead of waiting for the mutator to stumble on them.

The targets read their shaping choices with FuzzedDataProvider, which takes
integers from the end of the data (the last byte first, and it becomes the
most significant byte of a wider integer) and leaves the front for section
edits or float bits. `tail` lists the choices in the order a target
consumes them."""
import pathlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"


def integer(value, size):
    """Bytes in consumption order for one integer of `size` bytes."""
    return [(value >> (8 * (size - 1 - i))) & 0xFF for i in range(size)]


def tail(choices):
    consumed = [b for value, size in choices for b in integer(value, size)]
    return bytes(reversed(consumed))


def mesher(fill, param, mask, edit_mode, edit_offset, capacity_kind, capacity_param, layout, prefill, edits=b""):
    return edits + tail([(fill, 1), (param, 1), (mask, 4), (edit_mode, 1), (edit_offset, 2),
                         (capacity_kind, 1), (capacity_param, 4), (layout, 1), (prefill, 1)])


def culler(rejection, count_kind, count_param, planes, boxes, bits, leads, seed, floats=b""):
    return floats + tail([(rejection, 1), (count_kind, 1), (count_param, 2), (planes, 1), (boxes, 1),
                          (bits, 1), (leads, 2), (seed, 4)])


MESHER = {
    "empty-full-capacity": mesher(0, 0, 0, 0, 0, 0, 0, 0x20, 0x11),
    "solid-exact-capacity": mesher(1, 7, 0, 0, 0, 7, 0, 0x22, 0x22),
    "checkerboard-whole-mesh": mesher(2, 3, 0, 0, 0, 1, 13, 0x24, 0x33),
    "checkerboard-one-face-short": mesher(2, 9, 0, 0, 0, 1, 7, 0x31, 0x34),
    "random-half-near-face-boundary": mesher(3, 128, 0xDEADBEEF, 0, 0, 3, 0x8002, 0x46, 0x44),
    "random-one-id-dense": mesher(4, 220, 0x12345678, 0, 0, 0, 0, 0x58, 0x55),
    "layers-with-id-edits": mesher(5, 4, 0x0000A5A5, 1, 0, 0, 0, 0x6A, 0x66,
                                   bytes([0x00, 0x00, 9, 0xFF, 0x0F, 200, 0x88, 0x08, 1])),
    "walls-huge-capacity": mesher(6, 5, 0x00810081, 0, 0, 6, 3, 0x7C, 0x77),
    "ball-few-faces": mesher(7, 6, 0, 0, 0, 2, 11, 0x8E, 0x88),
    "mostly-solid-toggled": mesher(8, 40, 0, 2, 0, 0, 0, 0x90, 0x99, bytes(range(0, 64, 3))),
    "raw-run-at-offset": mesher(0, 0, 0, 0, 2040, 0, 0, 0xA2, 0xAA, bytes((i * 37) & 0xFF for i in range(96))),
    "negative-capacity": mesher(1, 1, 0, 0, 0, 5, 1, 0xB0, 0xBB),
    "null-section": mesher(1, 1, 0, 0, 0, 0, 0, 0x01, 0xCC),
}

CULLER = {
    "raw-bits-one-box": culler(1, 0, 0, 0, 0, 3, 0, 1, bytes(range(120))),
    "mixed-edge-values-nine-boxes": culler(2, 0, 8, 1, 1, 1, 0x0049, 2),
    "small-integers-byte-edges": culler(3, 1, 0x0105, 2, 2, 2, 0x0092, 3),
    "near-plane-many-boxes": culler(4, 2, 599, 3, 4, 3, 0x01FF, 4),
    "near-plane-small-planes": culler(5, 3, 40, 2, 4, 0, 0x0123, 5),
    "any-values-odd-count": culler(6, 3, 12, 3, 3, 1, 0x0F0F, 6),
    "rejected-zero-count": culler(0x00, 0, 0, 0, 0, 0, 0, 7),
    "rejected-null-bits": culler(0x80, 0, 0, 0, 0, 0, 0, 2),
}


def write(kind, seeds):
    directory = CORPUS / kind
    directory.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (directory / name).write_bytes(data)


if __name__ == "__main__":
    write("mesher", MESHER)
    write("culler", CULLER)
