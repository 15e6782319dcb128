"""Streams and random accessors through the flat functions."""

import gc
import os
import weakref

import numpy
import pytest

import _zarnik
from support.expect import bad_argument, refused
from zarnik import _classes

BEGIN, END = _zarnik.SeekOrigin_BEGIN, _zarnik.SeekOrigin_END


def stream(content=b""):
    result = _zarnik.StreamAccessFactory_allocate()
    assert _zarnik.StreamAccess_write(result, content) == len(content)
    _zarnik.StreamAccess_seek(result, 0, BEGIN)
    return result


def read(access, *where):
    flat = _zarnik.StreamAccess___read if isinstance(access, _classes.StreamAccess) else _zarnik.RandomAccess___read
    *offset, size = where
    buffer = bytearray(size)
    return bytes(buffer[: flat(access, *offset, buffer)])


def test_streams_and_random_accessors():
    access = stream(b"hello world")
    assert type(access) is _classes.StreamAccess
    assert _zarnik.StreamAccess_support(access, _classes.StreamAccessCapabilitySet(7)) is True
    refused("before the beginning", _zarnik.StreamAccess_seek, access, -1, BEGIN)
    refused("origin 9 is unknown", _zarnik.StreamAccess_seek, access, 0, 9)
    _zarnik.StreamAccess_seek(access, 0, END)
    refused("no byte to peek at", _zarnik.StreamAccess_peek, access)
    assert _zarnik.StreamAccess_flush(access) is None
    assert "memory of 11 bytes" in _zarnik.StreamAccess_to_string(access)
    access = _zarnik.RandomAccessFactory_allocate(4)
    assert type(access) is _classes.RandomAccess
    assert _zarnik.RandomAccess_support(access, _classes.RandomAccessCapabilitySet(15)) is True
    refused("cannot allocate", _zarnik.RandomAccess_resize, access, 2**63)
    refused("cannot allocate", _zarnik.RandomAccessFactory_allocate, 2**63)
    refused("cannot allocate", _zarnik.StreamAccessFactory_allocate, 2**63)


@pytest.mark.parametrize("refused_buffer", [b"bytes", "text", None, 7, memoryview(b"x"), numpy.arange(3)[::2]])
def test_destinations_are_writable_buffers(refused_buffer):
    bad_argument(TypeError, _zarnik.StreamAccess___read, 2, "(uint8_t* dst, size_t size)", stream(), refused_buffer)


def test_accessors_convert_into_each_other():
    random = _zarnik.RandomAccessFactory_allocate(3)
    over = _zarnik.StreamAccessFactory_from_random_access(random)
    assert _zarnik.StreamAccessProvider_is_stream_access(over) is True
    assert _zarnik.StreamAccessProvider_is_stream_access(random) is False
    assert _zarnik.RandomAccessProvider_is_random_access(over) is False
    assert _zarnik.RandomAccessProvider_to_random(over) is None
    assert type(_zarnik.RandomAccessProvider_to_random(random)) is _classes.RandomAccess
    assert type(_zarnik.StreamAccessProvider_to_stream(over)) is _classes.StreamAccess
    assert _zarnik.StreamAccessProvider_to_stream(None) is None
    assert _zarnik.DataAccess_get_storage(random) is None
    assert _zarnik.DataAccess_get_resource_id(over) == ""
    streams, randoms = _classes.StreamAccessFactory, _classes.RandomAccessFactory
    for convert in (streams.copy_in_memory, streams.from_random_access, randoms.copy_in_memory, randoms.from_stream):
        refused("must not be null", convert, None)


def test_a_buffer_is_shared_and_not_kept():
    buffer = numpy.zeros(16, "u1")
    access = _zarnik.RandomAccessFactory___from_buffer(buffer)
    _zarnik.RandomAccess_write(access, 14, b"abc")
    assert buffer.tobytes() == bytes(14) + b"ab"
    gone = weakref.ref(buffer)
    del buffer
    gc.collect()
    assert gone() is None


def test_files(tmp_path):
    path = str(tmp_path / "some file")
    streams, randoms = _classes.StreamAccessFactory, _classes.RandomAccessFactory
    for open_one in (streams.open_file_read, streams.open_file, randoms.map_file):
        refused("No such file or directory", open_one, path)
    os.mkfifo(tmp_path / "pipe")
    for open_one in (streams.open_file_read, streams.open_file):
        refused("Is a directory", open_one, str(tmp_path))
        refused("not a regular file", open_one, str(tmp_path / "pipe"))
        for none in ("", "/etc/host\0name"):
            refused("", open_one, none)
    refused("Is a directory", _zarnik.StreamAccessFactory_open_file_write, str(tmp_path))
    refused("cannot open .*for writing: No such", _zarnik.StreamAccessFactory_open_file_write, f"{path}/below/none")
    writer = _zarnik.StreamAccessFactory_open_file_write(path)
    _zarnik.StreamAccess_write(writer, b"0123456789")
    both, reader = _zarnik.StreamAccessFactory_open_file(path), _zarnik.StreamAccessFactory_open_file_read(path)
    mapped = _zarnik.RandomAccessFactory_map_file(path)
    assert _zarnik.RandomAccess_write(mapped, 8, b"xyz") == 2
    assert read(both, 20) == b"01234567xy"

    storage = _zarnik.DataAccess_get_storage(reader)
    assert type(storage) is _classes.DataStorage
    assert _zarnik.DataStorage_get_source(storage) == str(tmp_path)
    assert _zarnik.DataAccess_get_resource_id(mapped) == "some file"
    assert read(_zarnik.DataStorage_open_stream_access(storage, "some file", 1), 3) == b"012"
    assert read(_zarnik.DataStorage_open_random_access(storage, "some file", 3), 7, 9) == b"7xy"
    refused("must not leave", _zarnik.DataStorage_open_stream_access, storage, "../x", 1)
    refused("capabilities 4 are unknown", _zarnik.DataStorage_open_random_access, storage, "some file", 4)


def test_uris_of_files(tmp_path):
    path = tmp_path / "a b"
    path.write_bytes(b"content")
    uri = _zarnik.new_Uri(f"file://{path}")
    assert read(_zarnik.RandomAccessFactory_open_uri_read(uri), 3, 9) == b"tent"
    assert _zarnik.StreamAccess_write(_zarnik.StreamAccessFactory_open_uri_write(uri), b"new") == 3
    assert path.read_bytes() == b"new"
    for other in (f"file://localhost{path}", f"FILE:{path}"):
        assert read(_zarnik.RandomAccessFactory_open_uri_read(_zarnik.new_Uri(other)), 0, 9) == b"new"
    for function in (_zarnik.RandomAccessFactory_open_uri_read, _zarnik.StreamAccessFactory_open_uri_write):
        refused("scheme of an URI must be", function, _zarnik.new_Uri("ftp://host/file"))
        for none in ("/no/scheme", "", "file://elsewhere/x", "file:///with%00null"):
            refused("", function, _zarnik.new_Uri(none))


def test_no_error_of_a_request_tells_credentials():
    uri, headers = _zarnik.new_Uri("http://me:secret@127.0.0.1:1/x"), _zarnik.new_HTTPHeaders()
    for function in (_zarnik.RandomAccessFactory_open_http_read, _zarnik.StreamAccessFactory_open_http_write):
        with pytest.raises(_classes.Error) as caught:
            function(uri, "GET\r\nX: y", headers)
        assert "secret" not in str(caught.value)
