"""korvel.cull_boxes as a binding: the planes' and boxes' layout, float32
values passed unchanged, the bit order of its result, the out= path and
every refused argument; vec3_dot and version. The culling and rounding
rules are tested in C (tests/test_culler.cpp, tests/test_boundary.cpp)."""

from fractions import Fraction

import numpy as np
import pytest

import korvel

# An axis-aligned cube -10 <= x, y, z <= 10 as six inward planes.
CUBE = np.array(
    [[1, 0, 0, 10], [-1, 0, 0, 10], [0, 1, 0, 10], [0, -1, 0, 10], [0, 0, 1, 10], [0, 0, -1, 10]],
    dtype=np.float32,
)
INSIDE = [-1, -1, -1, 1, 1, 1]
OUTSIDE = [20, 20, 20, 21, 21, 21]


def boxes(*rows):
    return np.array(rows, dtype=np.float32).reshape(-1, 6)


# What the binding must get right: each row of planes is one plane (a, b, c,
# d) and all six reach the library, each box row is (min, max), and the
# float32 values arrive unchanged. The culling rules themselves (s = 0, NaN,
# zero planes, rounding) are the C tests' concern.
@pytest.mark.parametrize(
    "case, planes, box, visible",
    [
        ("inside", CUBE, INSIDE, True),
        ("outside past the first plane", CUBE, [-12, -1, -1, -11, 1, 1], False),
        ("outside past the second plane", CUBE, [11, -1, -1, 12, 1, 1], False),
        ("outside past the last plane: all six rows reach the library", CUBE, [-1, -1, 11, 1, 1, 12], False),
        ("straddling a plane: min and max columns as given", CUBE, [9, -1, -1, 12, 1, 1], True),
        ("one float32 step outside: values arrive unrounded", CUBE,
         [-11, -1, -1, np.nextafter(np.float32(-10), np.float32(-11)), 1, 1], False),
        ("a NaN arrives as a NaN, which never culls",
         np.vstack([CUBE[:5], [[np.nan, 0, 0, 0]]]).astype(np.float32), INSIDE, True),
    ],
)
def test_plane_cases(case, planes, box, visible):
    assert korvel.cull_boxes(planes, boxes(box)).tolist() == [visible], case


# The largest count goes through the handle that releases the GIL.
@pytest.mark.parametrize("count", [1, 7, 8, 9, 13, 64, 1001, korvel._RELEASE_GIL_FROM_BOXES + 13])
def test_result_is_one_flag_per_box_in_order(count):
    # A pattern with no period of 8 shows any slip in the bit unpacking.
    pattern = [(i * i + i // 3) % 5 < 2 for i in range(count)]
    result = korvel.cull_boxes(CUBE, boxes(*[INSIDE if keep else OUTSIDE for keep in pattern]))
    assert result.dtype == np.bool_ and result.shape == (count,)
    assert result.tolist() == pattern


NO_BOXES = np.zeros((0, 6), np.float32)


# No boxes: an empty result (out itself when given), nothing written, and
# the library, which refuses a count of 0, not called. Each case: the boxes,
# and the array out is (None for no out) with the slice of it given as out.
@pytest.mark.parametrize(
    "case, box_rows, backing, window",
    [
        ("no out", NO_BOXES, None, None),
        ("an empty out", NO_BOXES, np.zeros(0, np.bool_), slice(None)),
        ("an empty view inside a larger out", NO_BOXES, np.ones(4, np.bool_), slice(2, 2)),
        ("an empty slice of a batch", np.ones((3, 6), np.float32)[1:1], None, None),
    ],
)
def test_no_boxes_give_an_empty_result_and_write_nothing(case, box_rows, backing, window):
    out = None if backing is None else backing[window]
    before = None if backing is None else backing.copy()
    result = korvel.cull_boxes(CUBE, box_rows, out=out)
    assert result.dtype == np.bool_ and result.shape == (0,), case
    if out is not None:
        assert result is out, case
        assert np.array_equal(backing, before), case


@pytest.mark.parametrize(
    "planes, box_rows, out, message",
    [
        (CUBE[:5].copy(), NO_BOXES, None, r"planes must have shape \(6, 4\)"),
        (CUBE, np.zeros((0, 5), np.float32), None, r"boxes must have shape \(n, 6\)"),
        (CUBE, np.zeros((0, 6), np.float64), None, "boxes must have dtype float32"),
        (CUBE, NO_BOXES, np.zeros(1, np.bool_), r"out must have shape \(0,\)"),
        (CUBE, NO_BOXES, np.zeros(0, np.uint8), "out must have dtype bool"),
    ],
)
def test_no_boxes_are_checked_like_any_batch(planes, box_rows, out, message):
    with pytest.raises(ValueError, match=message):
        korvel.cull_boxes(planes, box_rows, out=out)


def test_out_is_filled_and_returned():
    out = np.zeros(3, dtype=np.bool_)
    result = korvel.cull_boxes(CUBE, boxes(INSIDE, OUTSIDE, INSIDE), out=out)
    assert result is out
    assert out.tolist() == [True, False, True]


def read_only_flags(count):
    flags = np.zeros(count, dtype=np.bool_)
    flags.flags.writeable = False
    return flags


TWO_BOXES = boxes(INSIDE, OUTSIDE)


@pytest.mark.parametrize(
    "planes, box_rows, out, message",
    [
        (CUBE.astype(np.float64), TWO_BOXES, None, "planes must have dtype float32"),
        (CUBE.astype(">f4"), TWO_BOXES, None, "planes must have dtype float32"),
        (CUBE[:, :3].copy(), TWO_BOXES, None, r"planes must have shape \(6, 4\)"),
        (CUBE.reshape(24), TWO_BOXES, None, r"planes must have shape \(6, 4\)"),
        (np.asfortranarray(CUBE), TWO_BOXES, None, "planes must be C-contiguous"),
        (CUBE, TWO_BOXES.astype(np.float64), None, "boxes must have dtype float32"),
        (CUBE, TWO_BOXES.astype(np.int32), None, "boxes must have dtype float32"),
        (CUBE, TWO_BOXES[:, :5].copy(), None, r"boxes must have shape \(n, 6\)"),
        (CUBE, TWO_BOXES.reshape(12), None, r"boxes must have shape \(n, 6\)"),
        (CUBE, TWO_BOXES.reshape(1, 2, 6), None, r"boxes must have shape \(n, 6\)"),
        (CUBE, np.vstack([TWO_BOXES] * 2)[::2], None, "boxes must be C-contiguous"),
        (CUBE, TWO_BOXES, np.zeros(2, np.uint8), "out must have dtype bool"),
        (CUBE, TWO_BOXES, np.zeros(3, np.bool_), r"out must have shape \(2,\)"),
        (CUBE, TWO_BOXES, read_only_flags(2), "out must be writeable"),
    ],
)
def test_bad_arguments_raise_value_error(planes, box_rows, out, message):
    with pytest.raises(ValueError, match=message):
        korvel.cull_boxes(planes, box_rows, out=out)


@pytest.mark.parametrize("planes, box_rows", [(CUBE.tolist(), TWO_BOXES), (CUBE, TWO_BOXES.tolist())])
def test_non_arrays_raise_type_error(planes, box_rows):
    with pytest.raises(TypeError):
        korvel.cull_boxes(planes, box_rows)


# The binding passes float32 to the library and returns its float32
# result; how the library rounds is the C tests' concern.
@pytest.mark.parametrize(
    "a, b, expected",
    [
        ((1, 2, 3), (4, 5, 6), 32.0),
        ((1e8, 1, -1e8), (1, 1, 1), 0.0),  # float32 sums, where Python's doubles would give 1
        ((0.1, 0, 0), (1, 0, 0), float(np.float32(0.1))),  # inputs and result are float32
        (np.float32([2, 0, 0]), np.array([0.5, 9, 9]) * [1, 0, 0], 1.0),
        ((np.inf, 0, 0), (0, 0, 0), float("nan")),  # a NaN result is returned, not raised
    ],
)
def test_vec3_dot(a, b, expected):
    assert korvel.vec3_dot(a, b) == pytest.approx(expected, abs=0, rel=0, nan_ok=True)


@pytest.mark.parametrize(
    "a, b, expected",
    [
        ((True, 2, 3), (4, 5, 6), 32.0),
        ((Fraction(1, 2), 0, 0), (2, 0, 0), 1.0),
        ((x for x in (1, 2, 3)), [4, 5, 6], 32.0),
        ((np.int64(1), np.float64(2), np.float32(3)), (4, 5, 6), 32.0),
        ((10**400, 0, 0), (1, 0, 0), float("inf")),  # past float32's range, as 1e39 is
        ((-(10**400), 0, 0), (1, 0, 0), float("-inf")),
    ],
)
def test_vec3_dot_takes_any_real_numbers(a, b, expected):
    assert korvel.vec3_dot(a, b) == expected


# Each refusal names the argument (and the component). ctypes' own
# ArgumentError, which names neither, is no TypeError or ValueError.
@pytest.mark.parametrize(
    "a, b, error, message",
    [
        ((1, 2), (1, 2, 3), ValueError, "3-vectors; a has 2 components"),
        ((1, 2, 3), (1, 2, 3, 4), ValueError, "3-vectors; b has 4 components"),
        ((), (1, 2, 3), ValueError, "a has 0 components"),
        (1.0, (1, 2, 3), TypeError, "a must be a sequence of three numbers, got float"),
        ((1, 2, 3), None, TypeError, "b must be a sequence of three numbers, got NoneType"),
        ("123", (1, 2, 3), TypeError, "a must be a sequence of three numbers, got str"),
        ((1, 2, 3), b"123", TypeError, "b must be a sequence of three numbers, got bytes"),
        ((1, "2", 3), (1, 2, 3), TypeError, r"a\[1\] must be a real number, got str"),
        ((1, 2, 3), (1, 2, None), TypeError, r"b\[2\] must be a real number, got NoneType"),
        ((1, 2, 3), (1j, 2, 3), TypeError, r"b\[0\] must be a real number, got complex"),
        (([1], 2, 3), (1, 2, 3), TypeError, r"a\[0\] must be a real number, got list"),
        ((np.array([1.0]), 2, 3), (1, 2, 3), TypeError, r"a\[0\] must be a real number, got ndarray"),
    ],
)
def test_vec3_dot_refuses_what_is_not_a_3_vector(a, b, error, message):
    with pytest.raises(error, match=message):
        korvel.vec3_dot(a, b)


def test_version():
    assert korvel.version() == 100
