"""korvel for Python: section meshing and frustum culling over NumPy arrays.

A ctypes binding of libkorvel.so (see korvel.h for every rule). Arrays are
handed to the library as they are: nothing is converted or copied on the
way in, so an argument of the wrong dtype, shape or size, one that is not
C-contiguous, or a float array that is not 4-byte aligned raises ValueError
before the library is called, and an object that is not an array (or, for
a section, a buffer) raises TypeError. Sizes, addresses and flags are those
of the array's memory as NumPy's base class sees it: what a subclass's
attributes claim is never believed.

The library keeps no state, so threads may call these functions
concurrently on separate outputs. Meshing and culls of fewer than 65,536
boxes keep the GIL during the library call, which takes a few microseconds:
handing the GIL to another thread and back would cost more than the call.
Threads meshing together therefore mesh as fast as one thread, no faster.
Larger culls release it, and run in parallel with other threads.

The library is loaded on import: the path in the environment variable
KORVEL_LIBRARY if set, else a libkorvel.so* next to this file, else
libkorvel.so.1 through the dynamic loader's search.
"""

import collections.abc
import enum
import math
import numbers
import sys

try:
    import numpy as np
except ModuleNotFoundError as error:
    # A python3 found first on PATH (pyenv, a virtual environment) often is
    # not the one the system's NumPy package was installed for.
    raise ModuleNotFoundError(
        f"korvel needs NumPy, which {sys.executable} cannot import; install it for this interpreter "
        "(Debian: apt-get install python3-numpy, for /usr/bin/python3) or run korvel with one that has it",
        name=error.name,
    ) from error

from . import _library

__all__ = [
    "FACE_VERTEX_DTYPE",
    "Face",
    "MAX_SECTION_VERTICES",
    "SECTION_BYTES",
    "SECTION_SHAPE",
    "cull_boxes",
    "mesh_section",
    "vec3_dot",
    "version",
]

SECTION_BYTES = 4096
SECTION_SHAPE = (16, 16, 16)  # indexed [y, z, x], the order of the bytes
MAX_SECTION_VERTICES = 36 * 2048  # the 3-D checkerboard's mesh: always enough room
_INT32_MAX = 2**31 - 1
# Culls of this many boxes or more release the GIL while the library runs;
# meshing and smaller culls keep it (see the package's docstring; the
# batch size where releasing starts to pay is measured by
# python/bench/threads.py).
_RELEASE_GIL_FROM_BOXES = 65536

# korvel_face_vertex, field for field: 12 bytes, little-endian, packed.
FACE_VERTEX_DTYPE = np.dtype(
    {
        "names": ["x", "y", "z", "face", "u", "v", "block", "light"],
        "formats": ["u1", "u1", "u1", "u1", "<u2", "<u2", "<u2", "<u2"],
        "offsets": [0, 1, 2, 3, 4, 6, 8, 10],
        "itemsize": 12,
    }
)


class Face(enum.IntEnum):
    """The `face` field: which side of its voxel a face vertex lies on."""

    NEG_Y = 0
    POS_Y = 1
    NEG_Z = 2
    POS_Z = 3
    NEG_X = 4
    POS_X = 5


_lib = _library.load()


def version():
    """The library's interface version (100)."""
    return int(_lib.holding.korvel_get_version())


def _component(name, index, value):
    """One component as a Python float; ctypes would round it to float32."""
    if not isinstance(value, numbers.Real):
        raise TypeError(f"{name}[{index}] must be a real number, got {type(value).__name__}")
    try:
        return float(value)
    except OverflowError:  # an int past any double is past float32's range too
        return math.inf if value > 0 else -math.inf


def _vector3(name, value):
    """Checked here rather than by ctypes, whose ArgumentError names neither
    the argument nor the component."""
    if isinstance(value, (str, bytes, bytearray)) or not isinstance(value, collections.abc.Iterable):
        raise TypeError(f"{name} must be a sequence of three numbers, got {type(value).__name__}")
    components = tuple(value)
    if len(components) != 3:
        raise ValueError(f"vec3_dot takes two 3-vectors; {name} has {len(components)} components")
    return [_component(name, index, component) for index, component in enumerate(components)]


def vec3_dot(a, b):
    """((a0*b0 + a1*b1) + a2*b2) in single precision, each step rounded to
    float32 and never fused; a and b are sequences of three real numbers,
    each rounded to float32 first. Returns the float32 result as a Python
    float. Anything else raises TypeError (not a sequence, or a component
    that is not a real number) or ValueError (not three components), naming
    the argument."""
    return float(_lib.holding.korvel_vec3_dot(*_vector3("a", a), *_vector3("b", b)))


def _plain_array(name, value):
    """`value` as an array of the base class over the same memory.

    A subclass may override any attribute (size, shape, dtype, flags,
    ctypes, nbytes, __len__, __array_interface__) to describe memory it does
    not have, and the library would read or write as far as it claims. The
    base class's view reports the array's real layout, so every check and
    every address is taken from it alone; it also keeps the memory alive
    and stops the array from being resized in place during the call."""
    # type(), not isinstance(): an object can claim any __class__.
    if not issubclass(type(value), np.ndarray):
        raise TypeError(f"{name} must be a numpy.ndarray, got {type(value).__name__}")
    return np.ndarray.view(value, np.ndarray)


def _require_c_contiguous(name, array):
    if not array.flags.c_contiguous:
        raise ValueError(f"{name} must be C-contiguous (numpy.ascontiguousarray makes a copy that is)")


def _require_dtype(name, array, dtype):
    if array.dtype != dtype:
        raise ValueError(f"{name} must have dtype {np.dtype(dtype)}, got {array.dtype}")


def _require_writeable(name, array):
    if not array.flags.writeable:
        raise ValueError(f"{name} must be writeable")


def _require_aligned(name, array, alignment):
    """korvel.h's alignment rule, checked by address: NumPy counts a packed
    record dtype as aligned anywhere."""
    if array.ctypes.data % alignment:
        raise ValueError(f"{name} must be {alignment}-byte aligned ({name}.copy() is)")


def _section_array(section):
    """The section as a 4096-byte uint8 array over the caller's memory."""
    if issubclass(type(section), np.ndarray):
        section = _plain_array("section", section)
        _require_dtype("section", section, np.uint8)
        if section.shape not in (SECTION_SHAPE, (SECTION_BYTES,)):
            raise ValueError(f"section must have shape {SECTION_SHAPE} or ({SECTION_BYTES},), got {section.shape}")
        _require_c_contiguous("section", section)
        return section
    try:
        view = memoryview(section)
    except TypeError:
        raise TypeError(f"section must be a uint8 array or a buffer, got {type(section).__name__}") from None
    if not view.c_contiguous:
        raise ValueError("section buffer must be C-contiguous")
    if view.nbytes != SECTION_BYTES:
        raise ValueError(f"section must be {SECTION_BYTES} bytes, got {view.nbytes}")
    return np.frombuffer(view, dtype=np.uint8)


def _vertex_output(out):
    if out is None:
        return np.empty(MAX_SECTION_VERTICES, dtype=FACE_VERTEX_DTYPE)
    out = _plain_array("out", out)
    _require_dtype("out", out, FACE_VERTEX_DTYPE)
    if out.ndim != 1 or out.size == 0:
        raise ValueError(f"out must be a non-empty 1-D array of records, got shape {out.shape}")
    _require_c_contiguous("out", out)
    _require_writeable("out", out)
    _require_aligned("out", out, 2)
    return out


def mesh_section(section, out=None):
    """Meshes one section; returns its face vertices, FACE_VERTEX_DTYPE records.

    section: a (16, 16, 16) uint8 array indexed [y, z, x], or any C-contiguous
    4096-byte buffer (bytes, bytearray, memoryview, a (4096,) uint8 array)
    with voxel (x, y, z) at byte y*256 + z*16 + x; 0 empty, else solid.

    out: None to mesh into a new array of MAX_SECTION_VERTICES records, or a
    preallocated C-contiguous 1-D array of FACE_VERTEX_DTYPE records filled
    in place. The result is always a numpy.ndarray view of out's filled
    prefix (so it keeps all of out alive: .copy() it to store a compact
    mesh). When out is too small the mesh is cut after the last whole face
    that fits.
    """
    section = _section_array(section)
    records = _vertex_output(out)
    capacity = min(records.size, MAX_SECTION_VERTICES)  # no mesh is longer
    written = _lib.holding.korvel_mesh_chunk_section(section.ctypes.data, records.ctypes.data, capacity)
    if written < 0:  # the checks above rule this out; if not, binding and library disagree
        raise RuntimeError("korvel_mesh_chunk_section rejected its arguments")
    return records[:written]


def _float32_array(name, value, shape_text, shape_ok):
    array = _plain_array(name, value)
    _require_dtype(name, array, np.float32)
    if not shape_ok(array.shape):
        raise ValueError(f"{name} must have shape {shape_text}, got {array.shape}")
    _require_c_contiguous(name, array)
    _require_aligned(name, array, 4)
    return array


def _visibility_output(out, count):
    flags = _plain_array("out", out)
    _require_dtype("out", flags, np.bool_)
    if flags.shape != (count,):
        raise ValueError(f"out must have shape ({count},), one flag per box, got {flags.shape}")
    _require_writeable("out", flags)
    return flags


def _library_for(count):
    """The handle a cull of `count` boxes goes through: batches so small
    that the GIL's hand-over would cost more than the call keep it."""
    return _lib.releasing if count >= _RELEASE_GIL_FROM_BOXES else _lib.holding


def cull_boxes(planes, boxes, out=None):
    """Tests boxes against six frustum planes; returns one bool per box, True
    when visible.

    planes: a (6, 4) C-contiguous float32 array, plane (a, b, c, d) per row;
    a point is inside when a*x + b*y + c*z + d >= 0.
    boxes: an (n, 6) C-contiguous float32 array, (min x, y, z, max x, y, z)
    per row. No boxes (shape (0, 6)) give an empty result, out itself when
    given, with nothing written and the library not called.
    out: None for a new bool array, or a bool array of shape (n,) to fill.
    The library writes a packed bitset; it is unpacked into the result.
    """
    planes = _float32_array("planes", planes, "(6, 4)", lambda shape: shape == (6, 4))
    boxes = _float32_array("boxes", boxes, "(n, 6)", lambda shape: len(shape) == 2 and shape[1] == 6)
    count = boxes.shape[0]
    if count > _INT32_MAX:
        raise ValueError(f"at most {_INT32_MAX} boxes per call, got {count}")
    flags = None if out is None else _visibility_output(out, count)
    if count == 0:
        return np.empty(0, dtype=np.bool_) if out is None else out
    bits = np.empty((count + 7) // 8, dtype=np.uint8)
    cull = _library_for(count).korvel_cull_aabb_batch
    visible = cull(planes.ctypes.data, boxes.ctypes.data, count, bits.ctypes.data)
    if visible < 0:  # the checks above rule this out; if not, binding and library disagree
        raise RuntimeError("korvel_cull_aabb_batch rejected its arguments")
    unpacked = np.unpackbits(bits, count=count, bitorder="little").view(np.bool_)
    if out is None:
        return unpacked
    flags[...] = unpacked
    return out
