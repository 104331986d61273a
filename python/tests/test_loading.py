"""Where `import korvel` finds libkorvel.so: KORVEL_LIBRARY first, then a
copy inside the package, then the dynamic loader's search by SONAME. Each
case imports the package in a fresh interpreter.

The library under test is KORVEL_LIBRARY's (a build's, under CTest), or
else the one the imported package carries itself (an installed wheel's,
tests/shipping/wheel.sh)."""

import os
import pathlib
import re
import shutil
import subprocess
import sys
import tomllib

import pytest

from korvel import _library

SOURCE = pathlib.Path(__file__).resolve().parents[1]
PACKAGE = SOURCE / "korvel"
HEADER = (SOURCE.parent / "include" / "korvel.h").read_text()
BUILT_LIBRARY = pathlib.Path(_library._location()).resolve()

# Prints the file the process actually mapped, whatever name it was opened by.
REPORT_LOADED = (
    "import korvel; "
    "print(next(line.split()[-1] for line in open('/proc/self/maps') if 'libkorvel' in line))"
)


def import_korvel(python_path, **environment):
    env = {key: value for key, value in os.environ.items() if key not in ("KORVEL_LIBRARY", "LD_LIBRARY_PATH")}
    env.update(environment, PYTHONPATH=str(python_path))
    return subprocess.run([sys.executable, "-c", REPORT_LOADED], env=env, capture_output=True, text=True)


def loaded_file(completed):
    assert completed.returncode == 0, completed.stderr
    return pathlib.Path(completed.stdout.strip()).resolve()


@pytest.fixture
def package_copy(tmp_path):
    """The package without a library of its own, and a way to bundle one."""
    shutil.copytree(PACKAGE, tmp_path / "korvel", ignore=shutil.ignore_patterns("__pycache__", "libkorvel.so*"))

    def bundle():
        bundled = tmp_path / "korvel" / "libkorvel.so.1"
        shutil.copyfile(BUILT_LIBRARY, bundled)
        return bundled

    return tmp_path, bundle


def test_environment_variable_wins_over_a_bundled_library(package_copy):
    python_path, bundle = package_copy
    bundle()
    assert loaded_file(import_korvel(python_path, KORVEL_LIBRARY=str(BUILT_LIBRARY))) == BUILT_LIBRARY


def test_bundled_library_is_used_without_the_variable(package_copy):
    python_path, bundle = package_copy
    bundled = bundle()
    assert loaded_file(import_korvel(python_path)) == bundled.resolve()


def test_bundled_link_loads_the_file_it_names(package_copy):
    """An install tree's package holds a relative link to the tree's library
    (so the heap beside that file is the one found)."""
    python_path, _ = package_copy
    link = python_path / "korvel" / "libkorvel.so.1"
    link.symlink_to(os.path.relpath(BUILT_LIBRARY, link.parent))
    assert loaded_file(import_korvel(python_path)) == BUILT_LIBRARY


def test_loader_search_by_soname_comes_last(package_copy, tmp_path):
    python_path, _ = package_copy
    library_dir = tmp_path / "lib"
    library_dir.mkdir()
    shutil.copyfile(BUILT_LIBRARY, library_dir / "libkorvel.so.1")
    loaded = loaded_file(import_korvel(python_path, LD_LIBRARY_PATH=str(library_dir)))
    assert loaded == (library_dir / "libkorvel.so.1").resolve()


def test_missing_library_fails_the_import_with_advice(package_copy, tmp_path):
    python_path, _ = package_copy
    completed = import_korvel(python_path, KORVEL_LIBRARY=str(tmp_path / "no-such-libkorvel.so"))
    assert completed.returncode != 0
    assert "OSError" in completed.stderr and "KORVEL_LIBRARY" in completed.stderr


def test_interface_version_is_the_headers():
    """The bindings refuse any library but the interface version they
    mirror; that number has one source, korvel.h."""
    defined = re.search(r"^#define KORVEL_VERSION (\d+)$", HEADER, re.MULTILINE)
    assert defined is not None
    assert _library.INTERFACE_VERSION == int(defined.group(1))


def test_package_version_is_the_headers():
    """pyproject.toml's version is the release the other packages carry."""
    parts = [re.search(rf"^#define KORVEL_RELEASE_{part} (\d+)$", HEADER, re.MULTILINE) for part in ("MAJOR", "MINOR", "PATCH")]
    assert all(parts)
    declared = tomllib.loads((SOURCE / "pyproject.toml").read_text())["project"]["version"]
    assert declared == ".".join(part.group(1) for part in parts)


def test_missing_numpy_names_the_interpreter():
    # None in sys.modules makes `import numpy` fail as if it were not installed.
    hide_numpy = "import sys; sys.modules['numpy'] = None; import korvel"
    env = dict(os.environ, PYTHONPATH=str(PACKAGE.parent))
    completed = subprocess.run([sys.executable, "-c", hide_numpy], env=env, capture_output=True, text=True)
    assert completed.returncode != 0
    assert f"ModuleNotFoundError: korvel needs NumPy, which {sys.executable} cannot import" in completed.stderr
