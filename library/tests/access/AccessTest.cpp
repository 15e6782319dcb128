// What C++ alone reaches of accessors, streams and addresses; what all of them do is tried through Python.
#include "access/AccessSupport.h"
#include "zarnik/access/RandomAccessFactory.h"
#include "zarnik/access/StreamAccessFactory.h"

#include <algorithm>
#include <atomic>
#include <sstream>

namespace zarnik::test {
namespace {

/// A stream of which the library knows nothing.
class ForeignStream : public StreamAccess {
public:
  explicit ForeignStream(std::shared_ptr<StreamAccess> stream) : stream_(std::move(stream)) {}
  StreamAccessCapabilitySet capabilities() const override { return StreamAccessCapability::READ_SEEK; }
  bool eof() const override { return stream_->eof(); }
  bool fail() const override { return stream_->fail(); }
  std::string toString() const override { return "foreign stream"; }
  uint8_t peek() override { return stream_->peek(); }
  void flush() override {}
  size_t tell() override { return stream_->tell(); }
  void seek(int64_t offset, SeekOrigin origin) override { stream_->seek(offset, origin); }
  size_t read(void * destination, size_t size) override { return stream_->read(destination, size); }
  size_t write(void const *, size_t) override { return 0; }

private:
  std::shared_ptr<StreamAccess> stream_;
};

TEST(Access, KeepsRegionsInside) {
  EXPECT_THROW(RandomAccessFactory::extractRegion(nullptr, 0), InvalidArgument);
  EXPECT_THROW(RandomAccessFactory::fromBuffer(nullptr, 1), InvalidArgument);
  EXPECT_EQ(RandomAccessFactory::fromBuffer(nullptr, 0)->size(), 0u);
  auto const memory = RandomAccessFactory::allocate(10);
  EXPECT_EQ(RandomAccessFactory::extractRegion(memory, 10)->size(), 0u);
  EXPECT_THROW(RandomAccessFactory::extractRegion(memory, 11), InvalidArgument);
  for (auto const & [offset, size] : {std::pair<size_t, size_t>{4, 7}, {1, SIZE_MAX}, {SIZE_MAX, 2}})
    EXPECT_THROW(RandomAccessFactory::extractRegion(memory, offset, size), InvalidArgument);
  uint8_t byte = 0;
  RandomAccess::ReadRequest const behind{3, &byte, 1};
  EXPECT_THROW(RandomAccessFactory::extractRegion(memory, 0, 3)->readMany({&behind, 1}), Error);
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
        RandomAccessFactory::fromStream(std::make_shared<ForeignStream>(StreamAccessFactory::openFile(path)))}) {
    auto const content = readAll(*access);
    std::atomic<size_t> wrong = 0;
    onThreads(4, [&](size_t thread) {
      for (size_t round = 0; round < 2000; ++round) {
        auto const offset = (thread * 37 + round * 11) % 170;
        uint8_t out[10] = {};
        wrong += access->read(offset, out, 10) != 10 || !std::equal(out, out + 10, &content[offset]);
      }
    });
    EXPECT_EQ(wrong, 0u) << access->toString();
  }
}

TEST(Access, GrowsBySharingNoMemory) {
  auto expected = ramp(3'000'000);
  auto const size = expected.size();
  auto const access = RandomAccessFactory::allocate(0);
  ASSERT_EQ(access->write(0, expected.data(), size), size);
  // Its own memory may be written to it while it moves.
  ASSERT_EQ(access->write(size, access->buffer(), size), size);
  expected.insert(expected.end(), expected.begin(), expected.begin() + static_cast<ptrdiff_t>(size));
  EXPECT_EQ(readAll(*access), expected);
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
