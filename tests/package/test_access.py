"""Streams and random accessors as a Python user has them."""

import copy
import gc
import gzip
import io
import os
import signal
import sys
import threading
import time
import types
import zipfile
from pathlib import Path

import numpy
import pytest

import zarnik
from support.expect import raises

CONTENT = bytes(range(256)) * 40


class Failing(io.RawIOBase):
    """A file whose every transfer fails."""

    readable = writable = seekable = lambda self: True
    seek = tell = lambda self, offset=0, whence=0: offset

    def readinto(self, buffer):
        raise LookupError("no such byte")

    def write(self, data):
        raise OSError("no room")


@pytest.fixture
def path(tmp_path):
    result = tmp_path / "some file"
    result.write_bytes(CONTENT)
    return result


def fsspec_memory(content):
    memory = pytest.importorskip("fsspec").filesystem("memory")
    memory.pipe("/zarnik/test.bin", content)
    return memory.open("/zarnik/test.bin")


def fsspec_zip(content):
    archive = io.BytesIO()
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as writer:
        writer.writestr("inner.bin", content)
    file_system = pytest.importorskip("fsspec").filesystem("zip", fo=archive)
    file = file_system.open("inner.bin")
    file.file_system = file_system  # which closes its files when it goes
    return file


SOURCES = {
    "path": lambda path: path,
    "text path": str,
    "URL": lambda path: f"file://{path}".replace(" ", "%20"),
    "Uri": lambda path: zarnik.Uri(f"file://{path}"),
    "bytes": lambda path: path.read_bytes(),
    "bytearray": lambda path: bytearray(path.read_bytes()),
    "array": lambda path: numpy.fromfile(path, "u4"),
    "BytesIO": lambda path: io.BytesIO(path.read_bytes()),
    "raw file": lambda path: open(path, "rb", buffering=0),  # noqa: SIM115
    "buffered file": lambda path: open(path, "rb"),  # noqa: SIM115
    "fsspec memory": lambda path: fsspec_memory(path.read_bytes()),
    "fsspec zip": lambda path: fsspec_zip(path.read_bytes()),
    "stream": lambda path: zarnik.open_stream(path),
    "stream as a file": lambda path: zarnik.open_stream(path).as_file(),
}


@pytest.mark.parametrize("make", SOURCES.values(), ids=SOURCES)
def test_all_sources_are_read_alike(make, path):
    access = zarnik.open_random(make(path))
    assert len(access) == len(CONTENT)
    for where in (slice(None), slice(10, 20), slice(-5, None), slice(20, 10), slice(5, 500, 7), slice(500, 5, -7)):
        assert access[where] == CONTENT[where]
    assert (access[3], access[-1]) == (CONTENT[3], CONTENT[-1])
    buffer = bytearray(5)
    assert (access.read_into(len(CONTENT) - 2, buffer), buffer) == (2, CONTENT[-2:] + bytes(3))
    with zarnik.open_stream(make(path)) as stream:
        assert stream.read(10) == CONTENT[:10]
        assert stream.seek(-20, io.SEEK_END) == len(CONTENT) - 20
        assert stream.seek(5, zarnik.SeekOrigin.CURRENT) == len(CONTENT) - 15
        assert stream.read() == CONTENT[-15:]
        assert stream.read(1) == b""
        assert stream.seek(4) == 4
        assert (stream.readinto(buffer), buffer) == (5, CONTENT[4:9])
        assert stream.read(2**62) == CONTENT[9:]
    raises(ValueError, "closed", stream.read, 1)


WRITABLE = {
    "path": lambda path: path,
    "bytearray": lambda path: bytearray(path.read_bytes()),
    "BytesIO": lambda path: io.BytesIO(path.read_bytes()),
    "buffered file": lambda path: open(path, "r+b"),  # noqa: SIM115
    "mapping": lambda path: zarnik.open_random(path, mode="m"),
}


@pytest.mark.parametrize("make", WRITABLE.values(), ids=WRITABLE)
def test_what_can_be_written(make, path):
    access = zarnik.open_random(make(path), mode="r+")
    assert access.write(1, b"XYZ") == 3
    access[10:12] = b"ab"
    access[-1] = 7
    expected = bytearray(CONTENT)
    expected[1:4], expected[10:12], expected[-1] = b"XYZ", b"ab", 7
    assert access[:] == expected
    raises(ValueError, "3 bytes do not fit a slice of 2", access.__setitem__, slice(2), b"abc")
    with zarnik.open_stream(make(path), "r+") as stream:
        stream.seek(100)
        assert stream.write(memoryview(b"hello")) == 5
        stream.flush()
        stream.seek(98)
        assert stream.read(9) == CONTENT[98:100] + b"hello" + CONTENT[105:107]


def test_writing_empties_a_file(path):
    with zarnik.open_stream(path, "wb") as stream:
        assert (stream.readable(), stream.writable(), stream.seekable()) == (False, True, True)
        stream.write(b"new")
        stream.seek(5)
        stream.write(b"!")
    assert path.read_bytes() == b"new\0\0!"


def test_paths_need_not_be_text(tmp_path):
    path = tmp_path / os.fsdecode(b"\xff\xfe")
    path.write_bytes(b"abc")
    assert zarnik.open_random(path)[:] == zarnik.open_random(str(path))[:] == b"abc"


def test_standard_files_work_on_streams(tmp_path):
    array = numpy.arange(1000, dtype="i4").reshape(10, 100)
    numpy.save(tmp_path / "array.npy", array)
    with zarnik.open_stream(tmp_path / "array.npy").as_file() as file:
        assert (numpy.load(file) == array).all()

    memory = zarnik.StreamAccessFactory.allocate()
    with zipfile.ZipFile(memory.as_file(), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("a", CONTENT)
        archive.writestr("b", b"second")
    memory.seek(0)
    with zipfile.ZipFile(io.BufferedReader(memory.as_file())) as archive:
        assert archive.testzip() is None
        assert (archive.read("a"), archive.read("b")) == (CONTENT, b"second")

    (tmp_path / "c.gz").write_bytes(gzip.compress(CONTENT))
    with gzip.open(zarnik.open_stream(tmp_path / "c.gz").as_file()) as file:
        assert file.read() == CONTENT


def test_exceptions_of_files_are_the_cause():
    stream = zarnik.open_stream(Failing())
    with pytest.raises(zarnik.Error, match="cannot read a Python file of type Failing: LookupError") as caught:
        stream.read(3)
    assert isinstance(caught.value.__cause__, LookupError)
    with pytest.raises(zarnik.Error, match="no room") as caught:
        stream.write(b"x")
    assert isinstance(caught.value.__cause__, OSError)
    assert len(zarnik.open_random(Failing())) == 0

    class Interrupted(Failing):
        def readinto(self, buffer):
            raise KeyboardInterrupt

    # Which is no error of the library.
    raises(KeyboardInterrupt, "", zarnik.open_stream(Interrupted()).read, 3)


def test_streams_that_cannot_seek_are_read_in_pieces(monkeypatch):
    monkeypatch.setattr("zarnik._access._PIECE", 1000)
    stream = zarnik.open_stream(types.SimpleNamespace(read=io.BytesIO(CONTENT).read))
    assert not stream.seekable() and stream.read() == CONTENT


def test_buffers_are_kept_and_pinned():
    buffer = bytearray(b"0123456789")
    part = zarnik.RandomAccessFactory.extract_region(zarnik.open_random(buffer), 3)
    gc.collect()
    raises(BufferError, "", buffer.clear)
    buffer[3] = ord("x")
    assert part[:3] == b"x45"
    count = sys.getrefcount(buffer)
    del part
    gc.collect()
    assert sys.getrefcount(buffer) <= count
    buffer.clear()
    fixed = zarnik.open_random(b"fixed")
    raises(zarnik.NotImplemented, "", fixed.write, 0, b"x")
    assert fixed.share().tobytes() == b"fixed" and not fixed.share().flags.writeable


def test_closing_closes_the_file(path):
    descriptors = len(os.listdir("/proc/self/fd"))
    stream = zarnik.open_stream(path)
    stream.close()
    stream.close()
    with pytest.raises(RuntimeError), zarnik.open_stream(path, "r+") as stream:
        raise RuntimeError
    assert stream.closed and "closed" in repr(stream)
    assert len(os.listdir("/proc/self/fd")) == descriptors
    for use in (lambda: stream.read(1), stream.tell, stream.flush, stream.as_file, lambda: stream.seek(0)):
        raises(ValueError, "closed", use)


def test_ctrl_c_ends_a_long_read(tmp_path):
    (tmp_path / "sparse").touch()
    os.truncate(tmp_path / "sparse", 2 << 30)
    access = zarnik.open_random(tmp_path / "sparse")
    destination = bytearray(2 << 30)
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        access.read_into(0, destination)
        time.sleep(60)
    timer.join()
    del destination[1:]  # nobody writes to it any more
    assert access[:4] == bytes(4)


def test_uris_and_headers():
    uri = zarnik.Uri("http://host/a b")
    assert uri == zarnik.Uri("http://host/a%20b") and uri != zarnik.Uri("http://host/")
    assert eval(repr(uri)) == uri and len({uri, zarnik.Uri(uri)}) == 1
    assert repr(zarnik.Uri("http://me:secret@host/x")) == "zarnik.Uri('http://...@host/x')"
    headers = zarnik.HTTPHeaders()
    headers.add("A", "b")
    assert len(headers) == 1
    for twin in (copy.copy(headers), copy.deepcopy(headers)):
        twin.add("Only", "here")
        assert len(twin) == len(headers) + 1
    assert zarnik.open_random(b"x").http_counters() is None


def test_the_accessor_of_the_guide_is_the_one_that_is_tested():
    root = Path(__file__).parents[2]
    guide = (root / "docs" / "guide" / "access.md").read_text()
    code = guide.partition("```cpp\n")[2].partition("```")[0]
    assert code and code in (root / "library" / "tests" / "access" / "OwnAccessorTest.cpp").read_text()
