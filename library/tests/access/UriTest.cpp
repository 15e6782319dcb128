#include "zarnik/access/Uri.h"

#include "zarnik/access/HTTPHeaders.h"
#include "zarnik/core/Error.h"

#include <gmock/gmock.h>
#include <random>
#include <sstream>

namespace zarnik {
namespace {

using testing::HasSubstr;
using testing::Not;

TEST(Uri, IsTakenApart) {
  Uri const uri("HTTPS://User:p%40ss@Example.ORG:8443/a%20b/c?x=1%262+3#top");
  EXPECT_EQ(uri.scheme(), "https");
  EXPECT_EQ(uri.authority(), "User:p%40ss@Example.ORG:8443");
  EXPECT_EQ(uri.userInfo(), "User:p%40ss");
  EXPECT_EQ(uri.host(), "example.org");
  EXPECT_EQ(uri.port(), 8443);
  EXPECT_EQ(uri.path(), "/a b/c");
  EXPECT_EQ(uri.query(), "x=1&2+3");
  EXPECT_EQ(uri.pathAndQuery(), "/a%20b/c?x=1%262+3");
  EXPECT_EQ(uri.withoutCredentials(), "HTTPS://Example.ORG:8443/a%20b/c?x=1%262+3#top");
  std::ostringstream stream;
  stream << uri;
  EXPECT_EQ(stream.str(), uri.toString());
}

TEST(Uri, HasTheUsualPortOfItsScheme) {
  EXPECT_EQ(Uri("http://host").port(), 80);
  EXPECT_EQ(Uri("https://host:/").port(), 443);
  EXPECT_EQ(Uri("https://host:0/").port(), 0);
  EXPECT_EQ(Uri("file:///etc").port(), 0);
  EXPECT_EQ(Uri("http://[2001:DB8::7]:8080/x").port(), 8080);
  EXPECT_EQ(Uri("http://[2001:DB8::7]:8080/x").host(), "2001:db8::7");
  EXPECT_EQ(Uri("http://[2001:DB8::7]:8080/x").authority(), "[2001:DB8::7]:8080");
}

TEST(Uri, MayLackParts) {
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
  EXPECT_EQ(Uri(uri.toString()).toString(), uri.toString());
}

TEST(Uri, RefusesWhatIsNoUri) {
  for (auto const * text : {"http://host:65536/", "http://host:99999999999999999999/", "http://host:-1/", "http://[::1",
                            "http://[1::2::3]/", "http://a b:c@[/", "100%", "a%zz", "1http://host", ":", "http://h\r\n",
                            "\x7f", "http://a@b@c/"})
    EXPECT_THROW(Uri{text}, InvalidArgument) << text;
  EXPECT_THROW(Uri(std::string("a\0b", 3)), InvalidArgument);
  try {
    Uri("http://me:secret@host:99999/");
    FAIL();
  } catch (InvalidArgument const & error) {
    EXPECT_THAT(error.what(), Not(HasSubstr("secret")));
  }
}

// What is accepted is written and read again as the same, and its parts make up the whole.
TEST(Uri, SurvivesAnyText) {
  std::mt19937 random(20261122);
  std::string const alphabet = "::::////??##@@[]%%20af.-_~!$&'()*+,;= \"<>\\^`{|}\xc3\xa9htps0189";
  size_t accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text = round % 3 == 0 ? "http://" : "";
    for (size_t length = random() % 14; length > 0; --length)
      text += alphabet[random() % alphabet.size()];
    try {
      Uri const uri(text);
      Uri const again(uri.toString());
      ASSERT_EQ(again.toString(), uri.toString());
      ASSERT_EQ(again.path(), uri.path());
      ASSERT_EQ(again.host(), uri.host());
      ASSERT_THAT(uri.toString(), HasSubstr(uri.pathAndQuery()));
      ASSERT_EQ(uri.withoutCredentials().size() + (uri.userInfo().empty() ? 0 : uri.userInfo().size() + 1),
                uri.toString().size());
      ++accepted;
    } catch (InvalidArgument const &) {
    }
  }
  EXPECT_GT(accepted, 500u);
}

TEST(HTTPHeaders, KeepTheirOrderAndRefuseInjection) {
  HTTPHeaders headers{{"Accept", "a/b"}, {"X-One", "1"}};
  headers.add("Accept", "c/d");
  EXPECT_EQ(headers.size(), 3u);
  EXPECT_EQ(headers.at(2).value, "c/d");
  EXPECT_THROW(headers.at(3), InvalidArgument);
  for (auto const & [name, value] : std::initializer_list<HTTPHeaders::Entry>{{"", "x"},
                                                                              {"A B", "x"},
                                                                              {"A:", "x"},
                                                                              {"A\r\nB", "x"},
                                                                              {"A", "x\r\nB: y"},
                                                                              {"A", "x\n"},
                                                                              {"A", std::string(1, 0)}})
    EXPECT_THROW(headers.add(name, value), InvalidArgument);
  EXPECT_EQ(headers.size(), 3u);
  EXPECT_THROW(HTTPHeaders(nullptr, 1), InvalidArgument);
}

} // namespace
} // namespace zarnik
