// What the standard library of Python does not know of URIs and headers; their parts are compared with it there.
#include "zarnik/access/Uri.h"
#include "core/Support.h"
#include "zarnik/access/HTTPHeaders.h"

#include <gmock/gmock.h>
#include <sstream>

namespace zarnik {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(Uri, IsWrittenWithAndWithoutCredentials) {
  Uri const uri("HTTPS://User:p%40ss@Example.ORG:8443/a%20b/c?x=1%262+3#top");
  EXPECT_EQ(uri.withoutCredentials(), "HTTPS://Example.ORG:8443/a%20b/c?x=1%262+3#top");
  std::ostringstream stream;
  stream << uri;
  EXPECT_EQ(stream.str(), uri.toString());
}

TEST(Uri, MayLackParts) {
  EXPECT_EQ(Uri("https://host:/").port(), 443);
  EXPECT_EQ(Uri("https://host:0/").port(), 0);
  EXPECT_EQ(Uri("file:/tmp/x").path(), "/tmp/x");
  EXPECT_EQ(Uri("mailto:someone@example.org").path(), "someone@example.org");
  EXPECT_EQ(Uri("mailto:someone@example.org").authority(), "");
  EXPECT_EQ(Uri("/only/a//path").path(), "/only/a//path");
  EXPECT_EQ(Uri("http://host?a@b/c").userInfo(), "");
  EXPECT_EQ(Uri("http://host?a@b/c").pathAndQuery(), "?a@b/c");
  EXPECT_EQ(Uri("").toString(), "");
}

TEST(Uri, EncodesWhatMayOnlyStandEncoded) {
  Uri const uri("file:///a b/\xc3\xa4[1].raw#x#y");
  EXPECT_EQ(uri.toString(), "file:///a%20b/%C3%A4%5B1%5D.raw#x%23y");
  EXPECT_EQ(uri.path(), "/a b/\xc3\xa4[1].raw");
}

TEST(Uri, RefusesWhatIsNoUri) {
  for (auto const * text : {"http://host:65536/", "http://host:99999999999999999999/", "http://host:-1/", "http://[::1",
                            "http://[1::2::3]/", "http://a b:c@[/", "100%", "a%zz", "1http://host", ":", "http://h\r\n",
                            "\x7f", "http://a@b@c/"})
    EXPECT_THROW(Uri{text}, InvalidArgument) << text;
  EXPECT_THROW(Uri(std::string("a\0b", 3)), InvalidArgument);
  EXPECT_THAT(test::messageOf([] { Uri("http://me:secret@host:99999/"); }), Not(HasSubstr("secret")));
}

TEST(HTTPHeaders, RefuseInjection) {
  HTTPHeaders headers;
  for (auto const & [name, value] :
       {std::pair("A\r\nB", "x"), {"A", "x\n"}, {"A", "x\r\nB: y"}, {"A:", "x"}, {"A B", "x"}, {"", "x"}})
    EXPECT_THROW(headers.add(name, value), InvalidArgument);
  EXPECT_THROW(headers.add("A", std::string(1, 0)), InvalidArgument);
  EXPECT_EQ(headers.size(), 0u);
  EXPECT_THROW(headers.at(0), InvalidArgument);
  EXPECT_THROW(HTTPHeaders(nullptr, 1), InvalidArgument);
}

} // namespace
} // namespace zarnik
