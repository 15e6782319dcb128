// What is left when memory runs out while bytes, samples and tables are opened, adapted, moved and stored.
#include "access/AccessSupport.h"
#include "core/FailingAllocations.h"
#include "views/Samples.h"
#include "zarnik/access/DataStorage.h"
#include "zarnik/access/RandomAccessFactory.h"
#include "zarnik/access/StreamAccessFactory.h"
#include "zarnik/frames/DataFrameView.h"
#include "zarnik/frames/DataFrameViewFactory.h"
#include "zarnik/metadata/ImageProperties.h"
#include "zarnik/metadata/VariantDataValueFactory.h"
#include "zarnik/serialization/ImageWriter.h"
#include "zarnik/serialization/Serialization.h"
#include "zarnik/serialization/StoredImage.h"
#include "zarnik/views/ImageViewFactory.h"
#include "zarnik/views/LodImageView.h"
#include "zarnik/views/LodImageViewFactory.h"
#include "zarnik/views/MultiImageView.h"
#include "zarnik/views/MultiImageViewFactory.h"
#include "zarnik/views/Writer.h"

#include <fstream>
#include <iterator>

namespace zarnik::test {

namespace {

using Factory = ImageViewFactory;

Image image() {
  auto image = Factory::allocate({6, 5, 4}, DataTypeId::UINT8);
  auto * const samples = static_cast<uint8_t *>(image->buffer());
  std::iota(samples, samples + image->bufferSize(), uint8_t{0});
  return image;
}

auto const bytesOf = [](Image const & image) { return valuesOf(*image); };

TEST(AllocationFailure, OfAdapters) {
  using enum ImageDimension;
  auto const make = [](char const * name, auto adapt) { withEachAllocationFailing(name, image, adapt, bytesOf); };
  make("flip", [](Image const & image) { Factory::flip(image, ROW); });
  make("crop", [](Image const & image) { Factory::extractRegion(image, {{1, 1, 1}, {2, 2, 2}}); });
  make("steps", [](Image const & image) { Factory::everyNth(image, {2, 1, 2}); });
  make("type", [](Image const & image) { Factory::adaptDataType(image, DataTypeId::FLOAT); });
  make("range", [](Image const & image) { Factory::adaptDynamicRange(image, DataTypeId::INT16, {0, 255}, {-1, 1}); });
  make("described", [](Image const & image) { Factory::fromImageView(image, image->properties(), nullptr); });
  make("thread safe", [](Image const & image) { Factory::makeThreadSafe(image); });
  make("stack",
       [](Image const & image) { Factory::stack(MultiImageViewFactory::createFromList(&image, 1), SEQUENCE); });
  make("unstack", [](Image const & image) { MultiImageViewFactory::unstack(image, SLICE)->frame(1); });
}

TEST(AllocationFailure, OfTransfersThroughAdapters) {
  RegionXu64 const region({1, 1, 1}, {3, 2, 2});
  Bytes samples(3 * 2 * 2 * 4, 9);
  auto const transfer = [&](char const * name, auto adapt) {
    withEachAllocationFailing(
        name, [&] { return Image(adapt(image())); },
        [&](Image & view) {
          view->readRegion(region, samples.data());
          view->writeRegion(region, samples.data());
          view->read({1, 1, 1}, samples.data());
          view->extension(0);
        },
        [](Image const & view) { return view->shape().toString(); });
  };
  transfer("flip", [](Image const & image) { return Factory::flip(image, ImageDimension::ROW); });
  transfer("convert twice", [](Image const & image) {
    return Factory::adaptDynamicRange(Factory::adaptDynamicRange(image, DataTypeId::INT16, {0, 255}, {0, 99}),
                                      DataTypeId::UINT8, {0, 99}, {200, 0});
  });
  transfer("disk", [](Image const & image) { return Factory::copyOnDisk(image); });
  transfer("stack", [](Image const & image) {
    return Factory::stack(MultiImageViewFactory::unstack(image, ImageDimension::SLICE), ImageDimension::SLICE, 2);
  });
}

TEST(AllocationFailure, OfFilesWhereOthersWereLeftBehind) {
  auto const folder = scratchFolder();
  auto const leaveOneBehind = [&] {
    std::ofstream const left(folder / "zarnik-00000000000000ab.raw");
    return left.is_open();
  };
  auto const openFiles = [](bool) {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  auto const name = folder.string();
  VectorXu64 const shape{6, 5};
  withEachAllocationFailing(
      "on disk", leaveOneBehind, [&](bool) { Factory::createOnDisk(name, shape, DataTypeId::UINT8); }, openFiles);
}

TEST(AllocationFailure, OfAccess) {
  auto const path = scratchFile({});
  withEachAllocationFailing("opened", [&] {
    auto const access = RandomAccessFactory::allocate(100);
    RandomAccessFactory::extractRegion(access, 10, 20);
    StreamAccessFactory::fromRandomAccess(access);
    RandomAccessFactory::copyInMemory(access);
    StreamAccessFactory::openFileWrite(path)->write("a few bytes", 11);
    RandomAccessFactory::openFileRead(path);
    RandomAccessFactory::mapFile(path);
  });
}

TEST(AllocationFailure, OfWhatAccessorsTell) {
  using Access = std::shared_ptr<RandomAccess>;
  auto const path = scratchFile(ramp(11));
  auto const storage = RandomAccessFactory::openFileRead(path)->storage();
  auto const tell = [&](char const * name, auto make) {
    withEachAllocationFailing(
        name,
        [&] {
          Access const access = make();
          return std::pair(access, StreamAccessFactory::fromRandomAccess(access));
        },
        [](auto const & pair) {
          auto const & [access, stream] = pair;
          access->toString();
          access->resourceId();
          stream->toString();
          char byte = 0;
          RandomAccess::ReadRequest const inside{1, &byte, 1}, beyond{access->size(), &byte, 1};
          access->readMany({&inside, 1});
          EXPECT_THROW(access->readMany({&beyond, 1}), Error);
          EXPECT_THROW(stream->seek(-1, SeekOrigin::BEGIN), InvalidArgument);
          stream->seek(0, SeekOrigin::END);
          EXPECT_THROW(stream->peek(), Error);
          if (!access->support(RandomAccessCapability::RESIZE)) {
            EXPECT_THROW(access->resize(7), Error);
          }
        },
        [](auto const & pair) { return pair.first->size(); });
  };
  tell("memory", [] { return RandomAccessFactory::allocate(100); });
  tell("file", [&] { return RandomAccessFactory::openFileRead(path); });
  tell("mapped", [&] { return RandomAccessFactory::mapFile(path); });
  tell("region", [&] { return RandomAccessFactory::extractRegion(RandomAccessFactory::openFileRead(path), 2, 6); });
  withEachAllocationFailing(
      "grown", [] { return RandomAccessFactory::allocate(100); },
      [](Access const & access) {
        access->resize(1000);
        access->write(5000, "x", 1);
      },
      [](Access const & access) { return access->size() == 100 || access->size() == 1000; });
  auto const below = path + "/which/is/no/folder";
  std::string const unreadable = "/proc/self/mem";
  withEachAllocationFailing("refused", [&] {
    EXPECT_FALSE(storage->source().empty());
    EXPECT_THROW(RandomAccessFactory::openFileRead(below), Error);
    EXPECT_THROW(RandomAccessFactory::openFileRead(unreadable)->read(0, nullptr, 1), Error);
    auto const written = StreamAccessFactory::openFileWrite(path);
    EXPECT_THROW(written->read(nullptr, 1), Error);
  });
}

TEST(AllocationFailure, OfAddresses) {
  Uri const address("https://somebody:secret@example.org:8443/a%20folder/of%20scans.raw?part=one%20of%20many#top");
  std::string const other = "http://example.org/a/path/that/needs/memory/of/its/own";
  auto const replace = [&](Uri & uri) {
    Uri const changed(other);
    for (auto const & part : {uri.scheme(), uri.authority(), uri.host(), uri.userInfo(), uri.path(), uri.query(),
                              uri.pathAndQuery(), uri.withoutCredentials()})
      EXPECT_FALSE(part.empty());
    uri = changed;
  };
  withEachAllocationFailing(
      "Uri", [&] { return address; }, replace, [](Uri const & uri) { return uri.toString(); });
  HTTPHeaders const one{{"X-First", "a first value that needs memory"}};
  HTTPHeaders const more{{"X-Name-That-Needs-Memory", "a value that needs memory of its own"}};
  auto const add = [&](HTTPHeaders & headers) {
    HTTPHeaders copy = headers;
    copy.add(more.at(0));
    copy = more;
    headers.add("X-Second", "a second value");
  };
  withEachAllocationFailing(
      "HTTPHeaders", [&] { return one; }, add, [](HTTPHeaders const & headers) { return headers.size(); });
}

TEST(AllocationFailure, OfTables) {
  std::string const names[] = {"a column with a long name", "another column with a long name"};
  DataType const types[] = {DataTypeId::DOUBLE, DataTypeId::UTF8_STRING};
  auto const make = [&] { return DataFrameViewFactory::allocate({2, 3}, names, types); };
  auto const told = [](auto const & frame) {
    auto text = frame->shape().toString();
    for (size_t column = 0; column < frame->shape()[0]; ++column)
      text += " " + frame->columnName(column) + " " + frame->unit(column);
    return text;
  };
  auto const change = [&](char const * name, auto act) { withEachAllocationFailing(name, make, act, told); };
  std::string const third = "a third column with a long name", unit = "a unit of many letters";
  change("addColumn", [&](auto & frame) { frame->addColumn(third, DataTypeId::UTF8_STRING); });
  change("addRows", [](auto & frame) { frame->addRows(1, 100); });
  change("removeRows", [](auto & frame) { frame->removeRows(1, 1); });
  change("removeColumn", [](auto & frame) { frame->removeColumn(0); });
  change("reshape", [&](auto & frame) { frame->reshape({2, 50}, names, types); });
  change("setUnit", [&](auto & frame) { frame->setUnit(0, unit); });
}

TEST(AllocationFailure, OfLevels) {
  auto const make = [] { return LodImageViewFactory::createLevels(image(), LevelMethod::MEAN, 2); };
  auto const two = [] { return std::vector{image(), image()}; };
  auto const combine = [](auto & levels) {
    (void)LodImageViewFactory::createFromLevels(std::move(levels), 0)->toString();
  };
  withEachAllocationFailing("existing", two, combine, [](auto const &) { return 0; });
  withEachAllocationFailing("made", [&] { make(); });
  Bytes samples(3 * 3 * 2);
  auto const compute = [&](auto const & levels) {
    levels->resolution(1)->readRegion({{0, 0, 0}, {3, 3, 2}}, samples.data());
    LodImageViewFactory::computeLevels(*levels);
  };
  withEachAllocationFailing("computed", make, compute,
                            [](auto const & levels) { return bytesOf(levels->resolution(2)); });
}

TEST(AllocationFailure, OfStoring) {
  auto const stored = image();
  std::string const names[] = {"a column", "another column"};
  DataType const types[] = {DataTypeId::DOUBLE, DataTypeId::UTF8_STRING};
  auto const frame = DataFrameViewFactory::allocate({2, 3}, names, types);
  withEachAllocationFailing("views", [&] {
    auto const stream = StreamAccessFactory::allocate();
    Serialization::encodeImageView(stored, stream);
    Serialization::encodeDataFrameView(frame, stream);
    stream->seek(0, SeekOrigin::BEGIN);
    Serialization::decodeImageView(stream);
    Serialization::decodeDataFrameView(stream);
  });
  ArrayXf const array(Indexer({3, 4}, DataTypeId::FLOAT, MemoryLayout::C));
  auto const vector = VectorXd::createUniform(100, 0.5);
  withEachAllocationFailing("values", [&] {
    auto const stream = StreamAccessFactory::allocate();
    Serialization::encodeArrayXf(array, stream);
    Serialization::encodeVectorXd(vector, stream);
    Serialization::encodeVector3d({1, 2, 3}, stream);
    Serialization::encodeMatrix4d(Matrix4d::identity(), stream);
    stream->seek(0, SeekOrigin::BEGIN);
    Serialization::decodeArrayXf(stream);
    Serialization::decodeVectorXd(stream);
    Serialization::decodeVector3d(stream);
    Serialization::decodeMatrix4d(stream);
  });
  withEachAllocationFailing("writer", [&] {
    auto const stream = StreamAccessFactory::allocate();
    auto const writer = makeImageWriter(stored, stream);
    uint64_t const blockBytes = 4096;
    writer->setOption("block_bytes", VariantDataValueFactory::create(&blockBytes, 1));
    (void)writer->toString();
    writer->writeAll();
    stream->seek(0, SeekOrigin::BEGIN);
    openImageView(RandomAccessFactory::fromStream(stream));
  });
}

} // namespace

} // namespace zarnik::test
