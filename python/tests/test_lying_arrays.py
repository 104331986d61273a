"""Arrays that describe memory they do not have. An ndarray subclass can
override any attribute (size, shape, dtype, flags, ctypes, nbytes, __len__,
__array_interface__) and any object can claim ndarray as its __class__;
the library would read and write as far as such a claim reaches. The
binding takes every size, address and flag from the array's real layout,
and rejects float arrays the library may not read (unaligned ones).

Each fixture backs the claimed memory with memory of the test's own, so a
binding that believed a claim shows it as a changed canary or a wrong
result rather than as a crash."""

from types import SimpleNamespace

import numpy as np
import pytest

import korvel

RECORD = korvel.FACE_VERTEX_DTYPE
FULL = np.ones(korvel.SECTION_SHAPE, np.uint8)  # 9216 records: 6 per boundary face
FULL_RECORDS = 6 * 256 * 6
CANARY = 0xA5

CUBE = np.array(
    [[1, 0, 0, 10], [-1, 0, 0, 10], [0, 1, 0, 10], [0, -1, 0, 10], [0, 0, 1, 10], [0, 0, -1, 10]],
    dtype=np.float32,
)
INSIDE = [-1, -1, -1, 1, 1, 1]
OUTSIDE = [20, 20, 20, 21, 21, 21]


def lying(array, **claims):
    """`array` viewed as a subclass whose attributes return `claims`; a
    dict claimed as `flags` is read as attributes, as NumPy's flags are."""
    if "flags" in claims:
        claims["flags"] = SimpleNamespace(**{"c_contiguous": True, "writeable": True, "aligned": True,
                                             **claims["flags"]})
    members = {}
    for name, value in claims.items():
        if name == "__len__":
            members[name] = lambda self, value=value: value
        else:
            members[name] = property(lambda self, value=value: value)
    return array.view(type("Lying", (np.ndarray,), members))


class NotAnArray:
    """Claims to be an ndarray and carries another array's attributes, its
    address included."""

    def __init__(self, like):
        self._like = like

    @property
    def __class__(self):
        return np.ndarray

    def __getattr__(self, name):
        return getattr(self._like, name)

    def __getitem__(self, index):
        return self._like[index]


def canary_records(count):
    return np.frombuffer(bytearray([CANARY]) * (count * RECORD.itemsize), RECORD)


def untouched(records):
    return bool(np.all(records.view(np.uint8) == CANARY))


# [what lies, claims of a 6-record out]. Each claims room for a whole mesh;
# the call must mesh into the six records there are and nothing past them.
OUT_CLAIMS = [
    ("size", {"size": korvel.MAX_SECTION_VERTICES}),
    ("every size at once", {"size": korvel.MAX_SECTION_VERTICES, "shape": (korvel.MAX_SECTION_VERTICES,),
                            "nbytes": korvel.MAX_SECTION_VERTICES * 12, "__len__": korvel.MAX_SECTION_VERTICES,
                            "__array_interface__": {"shape": (korvel.MAX_SECTION_VERTICES,), "typestr": "|V12",
                                                    "version": 3, "data": (0, False)}}),
]


@pytest.mark.parametrize("claims", [claims for _, claims in OUT_CLAIMS], ids=[name for name, _ in OUT_CLAIMS])
def test_out_is_as_large_as_it_is(claims):
    backing = canary_records(FULL_RECORDS)
    mesh = korvel.mesh_section(FULL, out=lying(backing[:6], **claims))
    assert len(mesh) == 6
    assert untouched(backing[6:]), "written past the six records out has"
    assert np.array_equal(mesh, korvel.mesh_section(FULL)[:6])


def test_arrays_are_read_and_written_where_they_are():
    # Each claims the address of another array of the right layout.
    decoy_section = np.zeros(korvel.SECTION_SHAPE, np.uint8)
    section = np.zeros(korvel.SECTION_SHAPE, np.uint8)
    section[0, 0, 0] = 1
    decoy_out = canary_records(100)
    out = np.zeros(100, RECORD)
    mesh = korvel.mesh_section(lying(section, ctypes=decoy_section.ctypes), out=lying(out, ctypes=decoy_out.ctypes))
    assert len(mesh) == 36 and np.array_equal(out[:36], korvel.mesh_section(section))
    assert untouched(decoy_out)

    boxes = np.array([INSIDE, OUTSIDE], np.float32)
    decoy_boxes = np.array([OUTSIDE, INSIDE], np.float32)
    decoy_planes = np.zeros((6, 4), np.float32)  # would keep every box
    visible = korvel.cull_boxes(lying(CUBE, ctypes=decoy_planes.ctypes), lying(boxes, ctypes=decoy_boxes.ctypes))
    assert visible.tolist() == [True, False]


def test_boxes_are_as_many_as_there_are():
    backing = np.array([INSIDE, INSIDE], np.float32)
    claimed = lying(backing[:1], shape=(2, 6), size=12, __len__=2)
    assert korvel.cull_boxes(CUBE, claimed).tolist() == [True]
    out = np.zeros(1, np.bool_)
    assert korvel.cull_boxes(CUBE, claimed, out=out) is out and out.tolist() == [True]


def read_only(array):
    array.flags.writeable = False
    return array


def strided(array):
    """Every other element of a doubled copy: not contiguous."""
    doubled = np.repeat(array.reshape(-1), 2).reshape(array.size, 2)
    return doubled[:, 0].reshape(array.shape)


def misaligned_floats(shape):
    raw = np.zeros(int(np.prod(shape)) * 4 + 1, np.uint8)
    return raw[1:].view(np.float32).reshape(shape)


TWO_BOXES = np.array([INSIDE, OUTSIDE], np.float32)
RECORDS = np.zeros(FULL_RECORDS, RECORD)


def mesh_into(out):
    return korvel.mesh_section(FULL, out=out)


def cull(planes=CUBE, boxes=TWO_BOXES, out=None):
    return korvel.cull_boxes(planes, boxes, out=out)


# [case, call, error, message]: a lie that hides a bad argument, or an
# argument the library may not be given, is refused naming it.
REFUSED = [
    ("out: read-only, flags claim writeable",
     lambda: mesh_into(lying(read_only(np.zeros(FULL_RECORDS, RECORD)), flags={"writeable": True})),
     ValueError, "out must be writeable"),
    ("out: bytes, dtype claims records",
     lambda: mesh_into(lying(canary_records(FULL_RECORDS).view(np.uint8)[:72], dtype=RECORD)),
     ValueError, "out must have dtype"),
    ("out: not an array, __class__ claims ndarray", lambda: mesh_into(NotAnArray(RECORDS)),
     TypeError, "out must be a numpy.ndarray, got NotAnArray"),
    ("section: 16 bytes, shape claims 4096", lambda: korvel.mesh_section(lying(np.ones(4096, np.uint8)[:16], shape=(4096,))),
     ValueError, "section must have shape"),
    ("section: strided, flags claim contiguous",
     lambda: korvel.mesh_section(lying(strided(FULL), flags={"c_contiguous": True})),
     ValueError, "section must be C-contiguous"),
    ("planes: one row, shape claims six", lambda: cull(planes=lying(CUBE[:1], shape=(6, 4))),
     ValueError, r"planes must have shape \(6, 4\)"),
    ("planes: not an array, __class__ claims ndarray", lambda: cull(planes=NotAnArray(CUBE)),
     TypeError, "planes must be a numpy.ndarray, got NotAnArray"),
    ("boxes: strided, flags claim contiguous",
     lambda: cull(boxes=lying(strided(TWO_BOXES), flags={"c_contiguous": True})),
     ValueError, "boxes must be C-contiguous"),
    ("boxes: float64, dtype claims float32",
     lambda: cull(boxes=lying(TWO_BOXES.astype(np.float64), dtype=np.dtype(np.float32))),
     ValueError, "boxes must have dtype float32"),
    ("cull out: one flag, shape claims two", lambda: cull(out=lying(np.zeros(1, np.bool_), shape=(2,))),
     ValueError, r"out must have shape \(2,\)"),
    ("cull out: read-only, flags claim writeable",
     lambda: cull(out=lying(read_only(np.zeros(2, np.bool_)), flags={"writeable": True})),
     ValueError, "out must be writeable"),
    ("planes unaligned", lambda: cull(planes=misaligned_floats((6, 4))), ValueError, "planes must be 4-byte aligned"),
    ("boxes unaligned", lambda: cull(boxes=misaligned_floats((2, 6))), ValueError, "boxes must be 4-byte aligned"),
]


@pytest.mark.parametrize("call, error, message", [row[1:] for row in REFUSED], ids=[row[0] for row in REFUSED])
def test_refused_naming_the_argument(call, error, message):
    with pytest.raises(error, match=message):
        call()


def test_a_refused_call_writes_nothing():
    # A read-only out, believed writeable, would have been meshed into.
    records = read_only(canary_records(FULL_RECORDS).copy())
    with pytest.raises(ValueError, match="out must be writeable"):
        korvel.mesh_section(FULL, out=lying(records, flags={"writeable": True}))
    assert untouched(records)
    # An object claiming another array's address, believed, would have
    # been meshed into that array.
    victim = canary_records(FULL_RECORDS)
    with pytest.raises(TypeError, match="out must be a numpy.ndarray"):
        korvel.mesh_section(FULL, out=NotAnArray(victim))
    assert untouched(victim)


def test_a_buffer_is_its_own_size():
    # Buffers are measured through the buffer protocol, which a Python
    # subclass does not override; a __len__ that claims otherwise is ignored.
    class Lying(bytearray):
        def __len__(self):
            return korvel.SECTION_BYTES

    with pytest.raises(ValueError, match="section must be 4096 bytes, got 10"):
        korvel.mesh_section(Lying(10))
