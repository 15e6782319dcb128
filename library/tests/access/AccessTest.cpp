// What C++ alone reaches of accessors, streams and addresses; what all of them do is tried through Python.
#include "access/AccessSupport.h"
#include "zarnik/access/RandomAccessFactory.h"
#include "zarnik/access/StreamAccessFactory.h"
#include "zarnik/access/Uri.h"

#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <sstream>

namespace zarnik::test {
namespace {

TEST(Access, RefusesWhatIsNull) {
  EXPECT_THROW(RandomAccessFactory::extractRegion(nullptr, 0), InvalidArgument);
  EXPECT_THROW(RandomAccessFactory::extractRegion(nullptr, 0, 0), InvalidArgument);
  EXPECT_THROW(RandomAccessFactory::fromBuffer(nullptr, 1), InvalidArgument);
  EXPECT_EQ(RandomAccessFactory::fromBuffer(nullptr, 0)->size(), 0u);
}

TEST(Access, KeepsRegionsInside) {
  auto const memory = RandomAccessFactory::allocate(10);
  EXPECT_EQ(RandomAccessFactory::extractRegion(memory, 10)->size(), 0u);
  EXPECT_EQ(RandomAccessFactory::extractRegion(memory, 4)->size(), 6u);
  EXPECT_THROW(RandomAccessFactory::extractRegion(memory, 11), InvalidArgument);
  EXPECT_THROW(RandomAccessFactory::extractRegion(memory, 4, 7), InvalidArgument);
  EXPECT_THROW(RandomAccessFactory::extractRegion(memory, 1, SIZE_MAX), InvalidArgument);
  EXPECT_THROW(RandomAccessFactory::extractRegion(memory, SIZE_MAX, 2), InvalidArgument);

  auto const region = RandomAccessFactory::extractRegion(memory, 4, 6);
  memory->resize(5);
  EXPECT_EQ(region->buffer(), nullptr) << "the region's memory is no longer there";
  uint8_t out[6] = {};
  EXPECT_EQ(region->read(0, out, 6), 1u);
}

TEST(Access, IsReadByThreadsWhateverStandsBehindIt) {
  auto const path = scratchFile(ramp(200));
  auto const file = RandomAccessFactory::openFile(path);
  for (auto const & access :
       {RandomAccessFactory::copyInMemory(file), file, RandomAccessFactory::openFileRead(path),
        RandomAccessFactory::mapFile(path),
        RandomAccessFactory::extractRegion(RandomAccessFactory::extractRegion(file, 3, 190), 2, 180),
        RandomAccessFactory::fromStream(StreamAccessFactory::openFile(path))}) {
    auto const content = readAll(*access);
    std::atomic<size_t> wrong = 0;
    onThreads(4, [&](size_t thread) {
      for (size_t round = 0; round < 50; ++round) {
        auto const offset = (thread * 37 + round * 11) % 170;
        uint8_t out[10] = {};
        wrong += access->read(offset, out, 10) != 10 || !std::equal(out, out + 10, &content[offset]);
      }
    });
    EXPECT_EQ(wrong, 0u) << access->toString();
  }
}

TEST(Access, GrowsBySharingNoMemory) {
  auto const access = RandomAccessFactory::allocate(0);
  Bytes expected;
  // Parts of the accessor's own memory may be written to it while it moves.
  for (size_t round = 1; round < 400; ++round) {
    Bytes const source(round, static_cast<uint8_t>(round));
    ASSERT_EQ(access->write(expected.size(), source.data(), source.size()), source.size());
    expected.insert(expected.end(), source.begin(), source.end());
  }
  auto const size = expected.size();
  ASSERT_EQ(access->write(size, access->buffer(), size), size);
  expected.insert(expected.end(), expected.begin(), expected.begin() + static_cast<ptrdiff_t>(size));
  auto const * const memory = static_cast<uint8_t const *>(access->buffer());
  EXPECT_EQ(Bytes(memory, memory + access->size()), expected);
}

TEST(Uri, IsWrittenWithAndWithoutCredentials) {
  Uri const uri("HTTPS://User:p%40ss@Example.ORG:8443/a%20b/c?x=1%262+3#top");
  EXPECT_EQ(uri.withoutCredentials(), "HTTPS://Example.ORG:8443/a%20b/c?x=1%262+3#top");
  std::ostringstream stream;
  stream << uri;
  EXPECT_EQ(stream.str(), uri.toString());
}

} // namespace
} // namespace zarnik::test
