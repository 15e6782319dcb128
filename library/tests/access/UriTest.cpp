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

} // namespace
} // namespace zarnik
