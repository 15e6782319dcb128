"""URIs, compared with what the standard library makes of them, and the headers of requests."""

import re
import urllib.parse
from functools import partial

import pytest
from hypothesis import example, given, settings
from hypothesis import strategies as st

import _zarnik
from support.expect import fails, null_reference, refused
from zarnik import _classes

PARTS = ["scheme", "authority", "host", "port", "user_info", "path", "query", "path_and_query", "to_string"]
DEFAULT_PORTS = {"http": 80, "https": 443, "ftp": 21}


def parts(text):
    uri = _zarnik.new_Uri(text)
    return {part: getattr(_zarnik, f"Uri_{part}")(uri) for part in PARTS}


# Percent signs with what they stand for are of all kinds: what needs them, what does not, no character at all.
USER = r"([abcXYZ019\-._~:;]|%40){0,6}@"
HOST = r"([abcXYZ019\-._]{1,8}|127\.0\.0\.1|\[2001:DB8::1\]|\[::ffff:1\.2\.3\.4\])(:(0|80|65535|08080)?)?"
SEGMENT = r"([abcXYZ019\-._~!$&'()*+,;=:@]|%20|%41|%c3%a9|%2F|%25|%00)"
URI = f"(http|HTTPS|ftp|file|x\\+y\\.z-1):(//({USER})?{HOST}(/{SEGMENT}{{0,5}}){{0,4}}|(/{SEGMENT}{{1,5}}){{0,4}})"
URI += f"(\\?({SEGMENT}|[/?]){{0,12}})?(#({SEGMENT}|[/?]){{0,5}})?"


@settings(deadline=None, max_examples=500)
@given(st.from_regex(re.compile(URI, re.ASCII), fullmatch=True), st.booleans())
@example("https://user:pw@Example.org:8443/a%20b/%C3%A9?x=%26&y=1+2#end", False)
@example("mailto:someone@example.org", False)
@example("http://host?a@b/c", False)
def test_the_standard_library_agrees(text, odd):
    if odd:  # characters that are to be encoded are taken as they are
        text = text.replace("%20", " ").replace("%c3%a9", "é").replace("%25", "%25|")
    expected = urllib.parse.urlsplit(text)
    found = parts(text)
    encode = partial(urllib.parse.quote, safe="!#$%&'()*+,/:;=?@[]~")
    decode = urllib.parse.unquote_to_bytes
    assert found["scheme"] == expected.scheme
    assert found["authority"] == encode(expected.netloc)
    assert found["host"] == (expected.hostname or "")
    assert found["port"] == (DEFAULT_PORTS.get(expected.scheme, 0) if expected.port is None else expected.port)
    assert found["user_info"] == (expected.netloc.rpartition("@")[0])
    assert found["path"].encode(errors="surrogateescape") == decode(expected.path), text
    assert found["query"].encode(errors="surrogateescape") == decode(expected.query)
    assert found["to_string"] == encode(text)
    question = "?" if "?" in text.partition("#")[0] else ""
    assert found["path_and_query"] == encode(expected.path) + question + encode(expected.query)
    assert _zarnik.Uri_to_string(_zarnik.new_Uri(_zarnik.new_Uri(text))) == encode(text)


def test_signs_that_end_a_part_are_encoded_behind_it():
    assert parts("file:///a b/ä[1].raw#x#y")["to_string"] == "file:///a%20b/%C3%A4%5B1%5D.raw#x%23y"
    assert parts("")["to_string"] == ""


@pytest.mark.parametrize(
    "text",
    [
        *("http://host:65536", "http://host:99999999999999999999/", "http://host:-1/", "http://[::1", "100%", "a%zz"),
        *("http://[1::2::3]/", "http://a b:c@[/", "1http://host", ":x", "http://h\nost", "http://h\r\n", "\x7f"),
        *("a\0b", "http://a@b@c"),
    ],
)
def test_what_is_no_uri_is_refused(text):
    refused("URI", _zarnik.new_Uri, text)


def test_no_error_tells_credentials():
    with pytest.raises(_classes.Error) as caught:
        _zarnik.new_Uri("http://me:secret@host:99999/")
    assert "secret" not in str(caught.value)


def test_headers_keep_their_order():
    headers = _zarnik.new_HTTPHeaders()
    assert _zarnik.HTTPHeaders_size(headers) == 0
    _zarnik.HTTPHeaders_add(headers, "Accept", "a")
    _zarnik.HTTPHeaders_add(headers, "accept", "b")
    entry = _zarnik.HTTPHeaders_at(headers, 1)
    for count in range(3, 50):
        _zarnik.HTTPHeaders_add(headers, entry)
        assert _zarnik.HTTPHeaders_size(headers) == count
    del headers
    one = _zarnik.new_HTTPHeaders(entry, 1)
    assert _zarnik.HTTPHeaders_size(_zarnik.new_HTTPHeaders(one)) == 1
    assert _zarnik.HTTPHeaders_size(_zarnik.new_HTTPHeaders(None, 0)) == 0
    refused("index 1 is out of range", _zarnik.HTTPHeaders_at, one, 1)
    null_reference(_zarnik.new_HTTPHeaders, 1, "zarnik::HTTPHeaders::Entry const *", None, 2)
    fails(ValueError, "in method 'new_HTTPHeaders', argument 2 must be 0 or 1", _zarnik.new_HTTPHeaders, entry, 2)
    for name in ("A B", "", "A\r\nB", "A:"):
        refused("header", _zarnik.HTTPHeaders_add, one, name, "x")
    for value in ("x\n", "x\r\nB: y", "\0"):
        refused("header", _zarnik.HTTPHeaders_add, one, "A", value)
