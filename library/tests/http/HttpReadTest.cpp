#include "access/AccessSupport.h"
#include "http/TestServers.h"
#include "zarnik/core/Interruption.h"
#include "zarnik/http/HttpAccess.h"
#include "zarnik/http/HttpStatistics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <gmock/gmock.h>
#include <random>

namespace zarnik {

namespace {

using test::Bytes;
using test::faultyServer;
using test::isServed;
using test::messageOf;
using test::readAll;
using test::servedContent;
using testing::HasSubstr;
using testing::Not;

// Small blocks, so that a small resource has many, and little patience, so that tests end.
HttpOptions smallOptions() {
  return {.cacheBytes = 64 * 4096,
          .blockBytes = 4096,
          .gapBytes = 0,
          .requestBytes = 64 << 10,
          .readAheadBytes = 0,
          .redirects = 4,
          .connectSeconds = 2,
          .stallSeconds = 0.5,
          .retries = 5,
          .retrySeconds = 5,
          .backOffSeconds = 0.01};
}

std::shared_ptr<RandomAccess> openFault(std::string const & path, HttpOptions const & options = smallOptions()) {
  return openHttpRead(Uri(faultyServer().url(path)), "GET", {}, options);
}

// In order, so much that it goes past the cache.
Bytes readInOrder(std::string const & path) {
  auto options = smallOptions();
  options.cacheBytes = 2 * options.blockBytes;
  options.readAheadBytes = 4 * options.blockBytes;
  auto const access = openFault(path, options);
  Bytes bytes(access->size());
  for (size_t done = 0; done < bytes.size();)
    done += access->read(done, &bytes[done], std::min<size_t>(3001, bytes.size() - done));
  EXPECT_LT(httpStatistics(*access)->cacheMisses, 8u);
  return bytes;
}

double secondsOf(auto && call) {
  auto const begin = std::chrono::steady_clock::now();
  call();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

} // namespace

class PassingFault : public testing::TestWithParam<std::string> {};

TEST_P(PassingFault, EndsInTheRightBytes) {
  auto const access = openFault(GetParam());
  EXPECT_TRUE(readAll(*access) == servedContent());
  EXPECT_TRUE(readInOrder(GetParam() + "/in_order") == servedContent());
}

INSTANTIATE_TEST_SUITE_P(Http, PassingFault,
                         testing::Values("none", "once_503", "once_429", "once_429_date", "once_reset",
                                         "once_reset_within", "truncates", "truncates_chunks", "chunks_with_trailers",
                                         "interim", "closes", "slow", "stalls_once", "weak", "redirects"),
                         [](auto const & one) { return one.param; });

struct Wrong {
  std::string path;
  std::string text;
};

class LastingFault : public testing::TestWithParam<Wrong> {};

TEST_P(LastingFault, IsAnErrorThatNamesTheResourceSoon) {
  std::string text;
  EXPECT_LT(secondsOf([&] { text = messageOf([&] { readAll(*openFault(GetParam().path)); }); }), 15);
  EXPECT_THAT(text, HasSubstr(GetParam().text));
  EXPECT_THAT(text, HasSubstr(faultyServer().url(GetParam().path)));
}

INSTANTIATE_TEST_SUITE_P(
    Http, LastingFault,
    testing::Values(Wrong{"missing", "status 404"}, Wrong{"forbidden", "status 403"}, Wrong{"status_451", "status 451"},
                    Wrong{"protected", "status 401"}, Wrong{"ignores_ranges", "does not send ranges"},
                    Wrong{"stops_ranges", "status 200"}, Wrong{"other_bytes", "instead"},
                    Wrong{"fewer_bytes", "instead"}, Wrong{"more_bytes", "more bytes came"},
                    Wrong{"wrong_length", "a body of 100 bytes"}, Wrong{"compressed", "encoded (gzip)"},
                    Wrong{"no_content_range", "does not say which bytes"},
                    Wrong{"malformed_content_range", "does not say which bytes"},
                    Wrong{"two_content_ranges", "contradict"}, Wrong{"unknown_size", "does not know the size"},
                    Wrong{"multipart", "does not say which bytes"}, Wrong{"changes", "has changed"},
                    Wrong{"changes_carelessly", "has changed"}, Wrong{"changes_weakly", "has changed"},
                    Wrong{"changes_size", "has changed"}, Wrong{"changes_while_opened", "has changed"},
                    Wrong{"redirects_for_ever", "redirects"}, Wrong{"redirects_elsewhere", "file"},
                    Wrong{"long_head", "head of the answer"}, Wrong{"garbage", "GET"},
                    Wrong{"always_500", "status 500"}, Wrong{"always_truncated", "tries"}, Wrong{"silent", "tries"},
                    Wrong{"stalls", "tries"}, Wrong{"impatient", "status 429"}),
    [](auto const & one) { return one.param.path; });

TEST(HttpRead, FaultsAmongMuchThatIsReadInOrderAreErrors) {
  for (auto const * const path : {"stops_ranges", "other_bytes", "fewer_bytes", "changes", "changes_size"})
    EXPECT_THROW(readInOrder(fmt::format("{}/in_order", path)), Error) << path;
}

TEST(HttpRead, EmptyResourcesAreEmpty) {
  for (auto const * const path : {"empty", "empty_whole"}) {
    auto const access = openFault(path);
    EXPECT_EQ(access->size(), 0u);
    uint8_t byte = 7;
    EXPECT_EQ(access->read(0, &byte, 1), 0u);
    access->readMany({});
  }
}

TEST(HttpRead, WhoCannotBeReachedIsAnErrorAtOnce) {
  Uri const uri("http://127.0.0.1:9/x");
  EXPECT_LT(secondsOf([&] { EXPECT_THROW(openHttpRead(uri, "GET", {}, smallOptions()), Error); }), 1);
}

TEST(HttpRead, CredentialsAreUsedAndShownNowhere) {
  auto const address = fmt::format("http://me%40home:p%3Aw%20d@127.0.0.1:{}/", faultyServer().port());
  auto const access =
      openHttpRead(Uri(address + "protected?X-Signature=abcdef&part=2#fragment"), "GET", {}, smallOptions());
  EXPECT_TRUE(readAll(*access) == servedContent());
  Uri const forbidden(address + "forbidden?token=abcdef&part=2");
  auto const error = messageOf([&] { openHttpRead(forbidden, "GET", {}, smallOptions()); });
  for (auto const & text : {access->toString(), access->resourceId(), error}) {
    EXPECT_THAT(text, HasSubstr("part=2"));
    for (auto const * const secret : {"me@", "me%40", "p%3A", "p:w", "abcdef", "#"})
      EXPECT_THAT(text, Not(HasSubstr(secret)));
  }
}

TEST(HttpRead, WhatWouldBreakARequestIsRefused) {
  Uri const uri(faultyServer().url("none"));
  for (auto const * const name : {"Range", "if-range", "Accept-Encoding", "Content-Length", "transfer-encoding"})
    EXPECT_THROW(openHttpRead(uri, "GET", {{name, "x"}}, smallOptions()), InvalidArgument) << name;
  EXPECT_THROW(openHttpRead(uri, "HEAD", {}, smallOptions()), InvalidArgument);
  auto options = smallOptions();
  options.parallelRequests = 0;
  EXPECT_THROW(openHttpRead(uri, "GET", {}, options), InvalidArgument);
}

TEST(HttpRead, BlocksAreFetchedOnceAndForgottenInOrder) {
  auto options = smallOptions();
  options.cacheBytes = 2 * options.blockBytes;
  auto const access = openFault("none", options);
  auto const requestsOf = [&](size_t block) {
    auto const before = httpStatistics(*access)->requests;
    Bytes bytes(10);
    EXPECT_EQ(access->read(block * options.blockBytes + 5, bytes.data(), bytes.size()), bytes.size());
    EXPECT_TRUE(isServed(bytes, block * options.blockBytes + 5));
    return httpStatistics(*access)->requests - before;
  };
  EXPECT_EQ(requestsOf(0), 0u); // came when it was opened
  EXPECT_EQ(requestsOf(3), 1u);
  EXPECT_EQ(requestsOf(0), 0u);
  EXPECT_EQ(requestsOf(5), 1u); // pushes out block 3
  EXPECT_EQ(requestsOf(0), 0u);
  EXPECT_EQ(requestsOf(3), 1u);
  EXPECT_EQ(httpStatistics(*access)->bytesReceived, 4 * options.blockBytes);
}

TEST(HttpRead, NearPartsBecomeOneRequest) {
  auto options = smallOptions();
  options.gapBytes = 3 * options.blockBytes;
  auto const access = openFault("none", options);
  Bytes bytes(6);
  auto const at = [&](size_t block, size_t i) {
    return RandomAccess::ReadRequest{block * options.blockBytes + 1, &bytes[i], 1};
  };
  // Between blocks 30, 34 and 38 there are three each, so they go together; 10 and 70 are far from all.
  std::array const requests = {at(34, 0), at(10, 1), at(70, 2), at(30, 3), at(38, 4), at(10, 5)};
  auto const before = *httpStatistics(*access);
  access->readMany(requests);
  for (auto const & request : requests)
    EXPECT_TRUE(isServed({static_cast<uint8_t *>(request.destination), 1}, request.offset));
  EXPECT_EQ(httpStatistics(*access)->requests - before.requests, 3u);
  EXPECT_EQ(httpStatistics(*access)->bytesReceived - before.bytesReceived, 11 * options.blockBytes);
}

TEST(HttpRead, ManySmallPartsAreAskedForTogetherByThoseWhoMay) {
  for (auto const & [path, most] :
       {std::pair("several", 20'000U), std::pair("several_incomplete", 200'000U), std::pair("several_others", 400'000U),
        std::pair("several_changed", 400'000U), std::pair("several_refused", 400'000U),
        std::pair("several_ignored", 900'000U), std::pair("none", 399'000U)}) {
    auto options = smallOptions();
    options.rangesPerRequest = 10;
    auto const access = openFault(path, options);
    std::vector<RandomAccess::ReadRequest> requests;
    Bytes bytes(70 * 100, 1);
    for (size_t i = 0; i < 70; ++i) // in any order, some of them overlapping
      requests.push_back({i * 37 % 70 * 4100 + 2000 - i % 7, &bytes[i * 100], 40 + i % 60});
    requests.push_back({2010, &bytes[90], 5});
    requests.push_back({299'999, nullptr, 0});
    for (int round = 0; round < 2; ++round) {
      auto const before = *httpStatistics(*access);
      access->readMany(requests);
      for (auto const & [offset, destination, size] : requests)
        ASSERT_TRUE(isServed({static_cast<uint8_t *>(destination), size}, offset)) << path << " " << offset;
      EXPECT_LT(httpStatistics(*access)->bytesReceived - before.bytesReceived, most) << path;
      auto const requestCount = httpStatistics(*access)->requests - before.requests;
      EXPECT_TRUE(path != std::string("several") || requestCount == 7) << requestCount;
      // Whoever refused is not asked again.
      EXPECT_TRUE(round == 0 || most != 400'000U || requestCount <= 10) << path << requestCount;
    }
  }
}

TEST(HttpRead, ReadersInOrderAreReadAheadFor) {
  auto options = smallOptions();
  options.readAheadBytes = 16 * options.blockBytes;
  auto const access = openFault("none", options);
  Bytes bytes(access->size());
  for (size_t offset = 0; offset < bytes.size(); offset += 1000)
    access->read(offset, bytes.data() + offset, 1000);
  EXPECT_TRUE(isServed(bytes, 0));
  EXPECT_LT(httpStatistics(*access)->requests, 15u); // of 74 blocks
  EXPECT_EQ(httpStatistics(*access)->bytesReceived, bytes.size());
}

TEST(HttpRead, AnyPartsInAnyOrderAreRight) {
  std::mt19937 random(20);
  for (size_t const cacheBlocks : {0, 1, 7, 200}) {
    auto options = smallOptions();
    options.cacheBytes = cacheBlocks * options.blockBytes;
    options.gapBytes = cacheBlocks * 1000;
    auto const access = openFault("none", options);
    for (int round = 0; round < 20; ++round) {
      std::vector<RandomAccess::ReadRequest> requests;
      std::vector<Bytes> parts;
      auto const count = random() % 20;
      for (size_t i = 0; i < count; ++i) {
        auto const offset = random() % access->size();
        auto const size = std::min<size_t>(access->size() - offset, random() % (i % 5 == 0 ? 200000 : 3000));
        parts.emplace_back(size);
        requests.push_back({offset, parts.back().data(), size});
      }
      access->readMany(requests);
      for (size_t i = 0; i < parts.size(); ++i)
        ASSERT_TRUE(isServed(parts[i], requests[i].offset))
            << requests[i].offset << " " << requests[i].size << " cache " << cacheBlocks;
    }
  }
}

TEST(HttpRead, PartsBeyondTheEndAreShortOrRefused) {
  auto const access = openFault("none");
  auto const size = access->size();
  std::array<uint8_t, 8> bytes{};
  EXPECT_EQ(access->read(size - 3, bytes.data(), 8), 3u);
  for (auto const offset : {size, size + 1, SIZE_MAX})
    EXPECT_EQ(access->read(offset, bytes.data(), 8), 0u);
  for (auto const offset : {size - 7, size, SIZE_MAX - 3}) {
    RandomAccess::ReadRequest const request{offset, bytes.data(), 8};
    EXPECT_THROW(access->readMany({&request, 1}), Error);
  }
  EXPECT_THROW(access->write(0, bytes.data(), 1), NotImplemented);
  EXPECT_THROW(access->resize(1), NotImplemented);
}

TEST(HttpRead, AnErrorLeavesTheAccessorUsable) {
  auto const access = openFault("stops_ranges/usable");
  std::array<uint8_t, 8> bytes{};
  EXPECT_THROW(access->read(8192, bytes.data(), 8), Error);
  EXPECT_EQ(access->read(8, bytes.data(), 8), 8u); // what is in memory is still right
  EXPECT_EQ(bytes[0], 2);
}

TEST(HttpRead, ThreadsShareBlocksAndTheLimitOfRequests) {
  auto options = smallOptions();
  options.parallelRequests = 3;
  options.cacheBytes = size_t{1} << 20;
  auto const access = openFault("latency", options);
  std::atomic<int> wrong = 0;
  test::onThreads(6, [&](size_t seed) {
    std::mt19937 random(static_cast<unsigned>(seed));
    Bytes bytes(20000);
    for (int round = 0; round < 30; ++round) {
      auto const offset = random() % (access->size() - bytes.size());
      access->read(offset, bytes.data(), bytes.size());
      if (!isServed(bytes, offset))
        ++wrong;
    }
  });
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(httpStatistics(*access)->bytesReceived, access->size()); // no block twice
}

TEST(HttpRead, InterruptionsEndReadsSoon) {
  auto options = smallOptions();
  options.stallSeconds = 30;
  auto const access = openFault("stalls_later", options);
  auto const begin = std::chrono::steady_clock::now();
  auto const isLate = [&] { return std::chrono::steady_clock::now() - begin > std::chrono::milliseconds(200); };
  auto const read = [&] {
    InterruptionScope const scope(isLate);
    std::array<uint8_t, 8> bytes{};
    EXPECT_THAT(messageOf([&] { access->read(8192, bytes.data(), bytes.size()); }), HasSubstr("interrupted"));
  };
  std::thread other(read); // one of them loads, one waits for it
  EXPECT_LT(secondsOf(read), 2);
  other.join();
  uint8_t byte = 0;
  EXPECT_EQ(access->read(0, &byte, 1), 1u);
}

} // namespace zarnik
