"""Finding and loading libkorvel.so, and declaring the entry points the
binding calls, twice: once through a handle whose calls keep the GIL and
once through one whose calls release it."""

import ctypes
import os
import pathlib

# The interface version these bindings mirror (KORVEL_VERSION in korvel.h):
# record layouts and rules are only known to match for this one.
INTERFACE_VERSION = 100

_SONAME = "libkorvel.so.1"


def _location():
    """What to load: an explicit path, else a library shipped inside the
    package, else the SONAME for the dynamic loader's own search
    (LD_LIBRARY_PATH, RUNPATH, the ldconfig cache), so only a compatible
    major version is picked up from the system."""
    explicit = os.environ.get("KORVEL_LIBRARY")
    if explicit:
        return explicit
    bundled = sorted(pathlib.Path(__file__).resolve().parent.glob("libkorvel.so*"))
    return str(bundled[0]) if bundled else _SONAME


def _declare(lib):
    i32, f32, ptr = ctypes.c_int32, ctypes.c_float, ctypes.c_void_p
    signatures = {
        "korvel_get_version": (i32, []),
        "korvel_vec3_dot": (f32, [f32] * 6),
        "korvel_mesh_chunk_section": (i32, [ptr, ptr, i32]),
        "korvel_cull_aabb_batch": (i32, [ptr, ptr, i32, ptr]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


class Library:
    """The loaded library through its two ctypes handles, one library in
    memory. `holding` (ctypes.PyDLL) keeps the GIL across a call: for short
    calls, where handing the GIL to another thread and taking it back costs
    more than the call. `releasing` (ctypes.CDLL) lets other threads run
    Python while the call runs: for long calls."""

    def __init__(self, where):
        self.holding = _declare(ctypes.PyDLL(where))
        self.releasing = _declare(ctypes.CDLL(where))


def load():
    """Loads and checks the library; OSError says what was tried."""
    where = _location()
    try:
        lib = Library(where)
    except OSError as error:
        raise OSError(
            f"korvel: cannot load {where!r} ({error}); set KORVEL_LIBRARY to the path of "
            f"libkorvel.so, put it next to {__file__!r}, or make {_SONAME} loadable"
        ) from error
    found = lib.holding.korvel_get_version()
    if found != INTERFACE_VERSION:
        raise OSError(f"korvel: {where!r} has interface version {found}, these bindings need {INTERFACE_VERSION}")
    return lib
