"""korvel.mesh_section: the record dtype against korvel.h, the accepted
section forms, the out= path and every refused argument."""

import pathlib
import re

import numpy as np
import pytest

import korvel

HEADER = pathlib.Path(__file__).resolve().parents[2] / "include" / "korvel.h"
C_FIELD_BYTES = {"uint8_t": 1, "uint16_t": 2}


def header_face_vertex():
    """(field, byte size) in declaration order, offsets and size, as korvel.h
    declares and asserts them."""
    text = HEADER.read_text()
    body = re.search(r"typedef struct korvel_face_vertex \{(.*?)\}", text, re.S).group(1)
    fields = [(name, C_FIELD_BYTES[ctype]) for ctype, name in re.findall(r"(\w+)\s+(\w+);", body)]
    offsets = {name: int(at) for name, at in re.findall(r"offsetof\(korvel_face_vertex, (\w+)\) == (\d+)", text)}
    size = int(re.search(r"sizeof\(korvel_face_vertex\) == (\d+)", text).group(1))
    return fields, offsets, size


def test_dtype_is_the_header_record():
    fields, offsets, size = header_face_vertex()
    dtype = korvel.FACE_VERTEX_DTYPE
    assert dtype.itemsize == size == 12
    assert list(dtype.names) == [name for name, _ in fields]
    for name, byte_size in fields:
        field_dtype, offset = dtype.fields[name]
        assert (field_dtype.itemsize, offset) == (byte_size, offsets[name]), name
        assert field_dtype.kind == "u" and field_dtype.byteorder in "<|=", name


def single_voxel(x, y, z, block):
    section = np.zeros(korvel.SECTION_SHAPE, dtype=np.uint8)
    section[y, z, x] = block
    return section


def test_single_voxel_gives_six_faces_in_voxel_order():
    mesh = korvel.mesh_section(single_voxel(3, 7, 11, block=42))
    assert mesh.dtype == korvel.FACE_VERTEX_DTYPE
    assert len(mesh) == 36
    assert list(mesh["face"][::6]) == [0, 1, 4, 5, 2, 3]
    assert np.all(mesh["face"].reshape(6, 6) == mesh["face"][::6, None])
    assert np.all(mesh["block"] == 42) and np.all(mesh["light"] == 0xF0F0)
    # The corners span exactly the voxel at x=3, y=7, z=11: [y, z, x] indexing.
    corners = np.stack([mesh["x"], mesh["y"], mesh["z"]], axis=1)
    assert corners.min(axis=0).tolist() == [3, 7, 11]
    assert corners.max(axis=0).tolist() == [4, 8, 12]
    assert set(mesh["u"].tolist()) == set(mesh["v"].tolist()) == {0, 1}


@pytest.mark.parametrize(
    "name, section, records",
    [
        ("empty", np.zeros(korvel.SECTION_SHAPE, np.uint8), 0),
        ("full", np.full(korvel.SECTION_SHAPE, 7, np.uint8), 6 * 256 * 6),
        ("checkerboard", (np.indices(korvel.SECTION_SHAPE).sum(axis=0) % 2 == 0).astype(np.uint8),
         korvel.MAX_SECTION_VERTICES),
    ],
)
def test_known_mesh_sizes(name, section, records):
    assert len(korvel.mesh_section(section)) == records, name


@pytest.mark.parametrize(
    "as_input",
    [
        lambda s: s,
        lambda s: s.reshape(-1),
        lambda s: s.tobytes(),
        lambda s: bytearray(s.tobytes()),
        lambda s: memoryview(s.tobytes()),
        lambda s: memoryview(s),  # a 3-D buffer, still 4096 contiguous bytes
    ],
    ids=["array 3-D", "array 1-D", "bytes", "bytearray", "memoryview", "memoryview 3-D"],
)
def test_every_section_form_meshes_alike(as_input):
    rng = np.random.default_rng(5)
    section = (rng.random(korvel.SECTION_SHAPE) < 0.3).astype(np.uint8) * rng.integers(1, 256, korvel.SECTION_SHAPE,
                                                                                          dtype=np.uint8)
    expected = korvel.mesh_section(section)
    assert len(expected) > 0
    assert np.array_equal(korvel.mesh_section(as_input(section)), expected)


def test_out_is_filled_in_place_and_the_prefix_returned():
    out = np.zeros(100, dtype=korvel.FACE_VERTEX_DTYPE)
    mesh = korvel.mesh_section(single_voxel(0, 0, 0, block=1), out=out)
    assert len(mesh) == 36
    assert np.shares_memory(mesh, out) and mesh.ctypes.data == out.ctypes.data
    assert np.all(out["light"][:36] == 0xF0F0)
    assert np.all(out[36:] == np.zeros(64, dtype=korvel.FACE_VERTEX_DTYPE))


@pytest.mark.parametrize("capacity, records", [(100, 96), (36, 36), (11, 6), (5, 0)])
def test_short_out_keeps_whole_faces_only(capacity, records):
    out = np.zeros(capacity, dtype=korvel.FACE_VERTEX_DTYPE)
    mesh = korvel.mesh_section(np.ones(korvel.SECTION_SHAPE, np.uint8), out=out)
    assert len(mesh) == records
    assert np.all(out["light"][records:] == 0)


def test_out_larger_than_any_mesh_is_accepted():
    out = np.zeros(korvel.MAX_SECTION_VERTICES + 60, dtype=korvel.FACE_VERTEX_DTYPE)
    checkerboard = (np.indices(korvel.SECTION_SHAPE).sum(axis=0) % 2 == 0).astype(np.uint8)
    assert len(korvel.mesh_section(checkerboard, out=out)) == korvel.MAX_SECTION_VERTICES


def misaligned_records(count):
    raw = np.zeros(count * korvel.FACE_VERTEX_DTYPE.itemsize + 1, dtype=np.uint8)
    return raw[1:].view(korvel.FACE_VERTEX_DTYPE)


def read_only_records(count):
    records = np.zeros(count, dtype=korvel.FACE_VERTEX_DTYPE)
    records.flags.writeable = False
    return records


ZEROS = np.zeros(korvel.SECTION_SHAPE, dtype=np.uint8)


@pytest.mark.parametrize(
    "section, out, message",
    [
        (ZEROS.astype(np.int16), None, "dtype"),
        (ZEROS.astype(np.int8), None, "dtype"),
        (ZEROS[:, :, :15], None, "shape"),
        (ZEROS.reshape(256, 16), None, "shape"),
        (np.zeros(4095, np.uint8), None, "shape"),
        (ZEROS.transpose(2, 1, 0), None, "C-contiguous"),
        (bytes(4095), None, "4096 bytes"),
        (bytearray(4097), None, "4096 bytes"),
        (memoryview(bytes(8192))[::2], None, "C-contiguous"),
        (ZEROS, np.zeros(10, dtype=np.uint8), "dtype"),
        (ZEROS, np.zeros(10, dtype=korvel.FACE_VERTEX_DTYPE.newbyteorder(">")), "dtype"),
        (ZEROS, np.zeros((2, 5), dtype=korvel.FACE_VERTEX_DTYPE), "1-D"),
        (ZEROS, np.zeros(0, dtype=korvel.FACE_VERTEX_DTYPE), "non-empty"),
        (ZEROS, np.zeros(10, dtype=korvel.FACE_VERTEX_DTYPE)[::2], "C-contiguous"),
        (ZEROS, read_only_records(10), "writeable"),
        (ZEROS, misaligned_records(10), "aligned"),
    ],
)
def test_bad_arguments_raise_value_error(section, out, message):
    with pytest.raises(ValueError, match=message):
        korvel.mesh_section(section, out=out)


@pytest.mark.parametrize("section, out", [([0] * 4096, None), (ZEROS, [0] * 10)])
def test_non_arrays_raise_type_error(section, out):
    with pytest.raises(TypeError):
        korvel.mesh_section(section, out=out)
