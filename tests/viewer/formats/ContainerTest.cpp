/*
 * Tests the resource container: a 16-byte header of 'S','M', version and a zero byte, then the
 * unpacked size, packed size and a CRC, followed by a zlib stream. Building containers by hand
 * lets each damaged field be checked against the exact exception text it raises. The packer is
 * checked by a round trip. The store loaders are checked for which failures they report through
 * the exception reporter and which they throw. Last, the resource bundle appended to a program
 * file is found even when an archive follows it.
 */
#include <gtest/gtest.h>

#include "Support.h"
#include "viewer/formats/Attachments.h"
#include "viewer/formats/Exceptions.h"
#include "viewer/formats/ResourceContainer.h"
#include "viewer/formats/ResourceStore.h"

namespace catalogo {
namespace {

using test::Hand;

// A container by hand around the stored zlib stream of `data`.
Bytes Container(std::string_view data, std::uint32_t unpacked, int version = 1, std::uint32_t crc = 0) {
  const Bytes z = test::StoredZlib(data);
  // Fields in order: magic and version bytes, unpacked size, packed size, CRC, then the stream.
  return Hand().raw({'S', 'M', version, 0}).u32(unpacked).u32(static_cast<std::uint32_t>(z.size())).u32(crc).bytes(z).b;
}

// Returns the CZipException text, or "unpacked" when unpacking succeeds, so a single comparison
// covers both outcomes.
std::string FailureText(const Bytes& container) {
  try {
    UnpackContainerOrThrow(container);
  } catch (const CZipException& e) {
    return e.what();
  }
  return "unpacked";
}

TEST(ResourceContainer, ChecksEachFieldWithItsText) {
  const Bytes good = Container("hello", 5);
  Bytes pastEnd = good;
  // Byte 8 is the low byte of the packed size.
  pastEnd[8] += 1;  // packed size one byte longer than the resource holds
  Bytes corrupt = good;
  corrupt.back() ^= 0xFF;  // Adler-32
  struct Case {
    const char* what;
    Bytes container;
    std::string text;
  } cases[] = {
      {"exactly 16 bytes", Bytes(good.begin(), good.begin() + 16), kBadLengthText},
      {"version 2", Container("hello", 5, 2), kBadHeaderText},
      {"wrong magic", Hand().text("SN").raw({1, 0}).bytes(Bytes(good.begin() + 4, good.end())).b, kBadHeaderText},
      {"packed size past the end", pastEnd, kBadLengthText},
      {"unpacked size too small", Container("hello", 4),
       "There was not enough room in the compress(uncompress) output buffer"},
      {"unpacked size 0", Container("hello", 0), "There was not enough room in the compress(uncompress) output buffer"},
      {"unpacked size 0, one byte", Container("h", 0),
       "There was not enough room in the compress(uncompress) output buffer"},
      {"corrupt stream", corrupt, "The compress(uncompress) input data was corrupted"},
      {"unpacked size beyond the cap", Container("hello", 0xFFFFFFFF), kBadLengthText},
  };
  for (const auto& c : cases) EXPECT_EQ(FailureText(c.container), c.text) << c.what;
}

TEST(ResourceContainer, IgnoresCrcAndTrailingBytesAndAcceptsLargerStatedSize) {
  // The CRC field is not checked when unpacking.
  EXPECT_EQ(test::AsText(UnpackContainerOrThrow(Container("hello", 5, 1, 0xDEADBEEF))), "hello");
  Bytes trailing = Container("hello", 5);
  trailing.insert(trailing.end(), {1, 2, 3});
  EXPECT_EQ(test::AsText(UnpackContainerOrThrow(trailing)), "hello");
  // The length is what inflating gives, not the stated size.
  EXPECT_EQ(test::AsText(UnpackContainerOrThrow(Container("hello", 100))), "hello");
  // An empty stream with an unpacked size of 0 is accepted, unlike "hello" with 0.
  EXPECT_TRUE(UnpackContainerOrThrow(Container("", 0)).empty());
}

TEST(ResourceContainer, PackerRoundTripAndItsCrc) {
  const Bytes data(70000, 0x5A);
  const Bytes packed = PackContainer(data);
  // The unpacked size is at byte 4. The packed size at byte 8 is the total minus the 16-byte
  // header. The CRC of the unpacked data is at byte 12.
  EXPECT_EQ(readU32At(packed, 4), 70000u);
  EXPECT_EQ(readU32At(packed, 8), packed.size() - 16);
  EXPECT_EQ(UnpackContainerOrThrow(packed), data);
  EXPECT_EQ(readU32At(PackContainer(viewOf("123456789")), 12), 0xCBF43926u);  // the CRC-32 check value
}

TEST(ResourceContainer, ReadersReportOrRaiseAsEachPromises) {
  std::vector<std::string> reported;
  // The reporter collects every text it is given, so the test can tell a reported failure from a
  // silent one.
  SetExceptionReporter([&](const std::string& t) { reported.push_back(t); });
  MemoryResourceStore store;
  store.add("TARPO", "INITIALIZE", Container("script", 6));
  store.add("REELBOX", "ST", Container("x", 1, 2));
  store.add("REELBOX", "CS", {1, 2, 3});

  // Resource names are matched without regard to case. The name comes before the type.
  EXPECT_EQ(test::AsText(*LoadResourceUnpacked(store, "initialize", "Tarpo")), "script");
  // LoadPackedResource does not unpack, so the version-2 header is neither checked nor reported.
  EXPECT_FALSE(LoadPackedResource(store, "ST", "REELBOX"));
  EXPECT_TRUE(reported.empty());
  // The failed unpack is reported and returns an empty optional instead of throwing.
  EXPECT_FALSE(LoadResourceUnpacked(store, "ST", "REELBOX"));
  EXPECT_EQ(reported, std::vector<std::string>{kBadHeaderText});
  EXPECT_EQ(LoadRawResource(store, "cs", "reelbox"), (Bytes{1, 2, 3}));
  // A resource that is absent throws instead of being reported.
  EXPECT_THROW(LoadResourceUnpacked(store, "ML", "REELBOX"), CMavrelBaseException);
  EXPECT_THROW(LoadRawResource(store, "ID", "REELBOX"), CMavrelBaseException);
  // Clears the reporter so that later tests do not write into this local vector.
  SetExceptionReporter({});
}

class ProgramBundle : public test::WithTempFolder {};

TEST_F(ProgramBundle, FoundBeforeAnAppendedArchiveAndDamageMeansNone) {
  // Bytes that begin like an ELF file come before the bundle.
  const Bytes image = Hand().text("\x7f" "ELF program image").b;
  const Bytes bundle = EncodeResourceBundle({{"REELBOX", "CS", {9, 9}}, {"TARPO", "VERSION", {1}}});
  const auto program = scratch_ / "catalogo";

  test::WriteAll(program, Hand().bytes(image).bytes(bundle).b);
  auto store = LoadProgramResources(program);
  EXPECT_EQ(store.size(), 2u);
  EXPECT_EQ(Bytes(store.find("reelbox", "cs")->begin(), store.find("reelbox", "cs")->end()), (Bytes{9, 9}));

  // With an archive appended after the bundle, the bundle is still found. EndBeforeArchive points
  // just past the bundle.
  test::WriteAll(program, Hand().bytes(image).bytes(bundle).bytes(EncodeArchive({{u"a.txt", false, {1}, {}}})).b);
  EXPECT_EQ(LoadProgramResources(program).size(), 2u);
  EXPECT_EQ(EndBeforeArchive(program), image.size() + bundle.size());

  Bytes damaged = bundle;
  damaged[8] = 0xFF;  // the first type's length runs past the bundle
  test::WriteAll(program, Hand().bytes(image).bytes(damaged).b);
  EXPECT_EQ(LoadProgramResources(program).size(), 0u);
  // A program file with no bundle gives an empty store.
  test::WriteAll(program, image);
  EXPECT_EQ(LoadProgramResources(program).size(), 0u);
}

}  // namespace
}  // namespace catalogo
