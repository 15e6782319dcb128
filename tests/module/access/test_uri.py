"""URIs, compared with what the standard library makes of them, and the headers of requests."""

import random
import urllib.parse
from functools import partial

import pytest

import _zarnik
from support.expect import fails, no_overload, null_reference, refused
from zarnik import _classes

PARTS = ["scheme", "authority", "host", "port", "user_info", "path", "query", "path_and_query", "to_string"]
DEFAULT_PORTS = {"http": 80, "https": 443, "ftp": 21}


def parts(text):
    uri = _zarnik.new_Uri(text)
    return {part: getattr(_zarnik, f"Uri_{part}")(uri) for part in PARTS}


def test_parts():
    assert parts("https://user:pw@Example.org:8443/a%20b/%C3%A9?x=%26&y=1+2#end") == {
        "scheme": "https",
        "authority": "user:pw@Example.org:8443",
        "host": "example.org",
        "port": 8443,
        "user_info": "user:pw",
        "path": "/a b/é",
        "query": "x=&&y=1+2",
        "path_and_query": "/a%20b/%C3%A9?x=%26&y=1+2",
        "to_string": "https://user:pw@Example.org:8443/a%20b/%C3%A9?x=%26&y=1+2#end",
    }
    assert parts("http://[::1]/")["host"] == "::1"
    assert (parts("https://host:/")["port"], parts("https://host:0/")["port"]) == (443, 0)
    mail = parts("mailto:someone@example.org")
    assert (mail["path"], mail["authority"], parts("")["to_string"]) == ("someone@example.org", "", "")
    assert parts("file:///a b/ä[1].raw#x#y")["to_string"] == "file:///a%20b/%C3%A4%5B1%5D.raw#x%23y"
    query = parts("http://host?a@b/c")
    assert (query["user_info"], query["path_and_query"]) == ("", "?a@b/c")
    copy = _zarnik.new_Uri(_zarnik.new_Uri("file:///x"))
    assert _zarnik.Uri_to_string(copy) == "file:///x"


def random_uris(count):
    source = random.Random(42)

    def text(alphabet, least, most):
        return "".join(source.choice(alphabet) for _ in range(source.randint(least, most)))

    unreserved = "abcXYZ019-._~"
    for _ in range(count):
        segment = [*unreserved, *"!$&'()*+,;=:@", "%20", "%41", "%c3%a9", "%2F", "%25", "%00"]
        uri = source.choice(["http", "HTTPS", "ftp", "file", "x+y.z-1"]) + ":"
        if source.random() < 0.9:
            uri += "//"
            if source.random() < 0.3:
                uri += text([*unreserved, "%40", ":", ";"], 0, 6) + "@"
            uri += source.choice([text([*unreserved[:-1]], 1, 8), "127.0.0.1", "[2001:DB8::1]", "[::ffff:1.2.3.4]"])
            if source.random() < 0.4:
                uri += ":" + source.choice(["", "0", "80", "65535", "08080"])
        path = "".join("/" + text(segment, 0, 5) for _ in range(source.randint(0, 4)))
        uri += path if "//" in uri else path.replace("//", "/")
        if source.random() < 0.5:
            uri += "?" + text([*segment, "/", "?"], 0, 12)
        if source.random() < 0.3:
            uri += "#" + text([*segment, "/", "?"], 0, 5)
        yield uri


@pytest.mark.parametrize("kind", ["valid", "odd"])
def test_the_standard_library_agrees(kind):
    for text in random_uris(1000):
        if kind == "odd":  # characters that are to be encoded are taken as they are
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


def test_arguments():
    operands = ("std::string const &", "zarnik::Uri const &")
    fails(TypeError, no_overload("new_Uri", *(f"zarnik::Uri::Uri({each})" for each in operands)), _zarnik.new_Uri, 7)
    # Nothing in Python is an output stream.
    for left in (1, "x", _zarnik.new_Uri("x")):
        assert _zarnik.__lshift__(left, _zarnik.new_Uri("x")) is NotImplemented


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
    for name, value in (
        ("A B", "x"),
        ("", "x"),
        ("A\r\nB", "x"),
        ("A", "x\n"),
        ("A", "x\r\nB: y"),
        ("A", "\0"),
        ("A:", "x"),
    ):
        refused("header", _zarnik.HTTPHeaders_add, one, name, value)
    prefix = "zarnik::HTTPHeaders::add("
    prototypes = f"{prefix}zarnik::HTTPHeaders::Entry const &)", f"{prefix}std::string const &,std::string const &)"
    fails(TypeError, no_overload("HTTPHeaders_add", *prototypes), _zarnik.HTTPHeaders_add, one, 7)
