/*
 * Feeds the PCD reader headers and binary bodies built in memory and checks the points and the
 * problem it returns. Read supplies a stream and a matrix that already holds data, Pack supplies
 * the bytes of a body. The tests cover files that can be read, headers that cannot be used and
 * bodies that end too soon.
 */
#include "pcd_reader.h"

#include <gmock/gmock.h>

#include <cstdint>
#include <sstream>

namespace velarn::test {
namespace {

using testing::HasSubstr;
using testing::Optional;
using Floats = std::vector<float>;

// Joins the raw bytes of the values in the machine's byte order, without the padding a struct
// would have.
template <typename... Values>
std::string Pack(Values... values) {
  return (std::string(reinterpret_cast<const char*>(&values), sizeof(values)) + ...);
}

std::pair<std::optional<std::string>, Floats> Read(const std::string& file) {
  std::istringstream stream(file);
  // Starts with nine rows of ones, so a reader that leaves old rows behind is caught.
  PointCloud points = PointCloud::Ones(9, 4);
  const auto problem = pcd_read_stream(stream, points);
  return {problem, {points.data(), points.data() + points.size()}};
}

TEST(PcdReader, ReadsFilesAsToolsWriteThem) {
  std::string comments;
  // A comment that mentions DATA must not end the header, however many of them there are.
  for (int i = 0; i < 20; ++i) comments += "# DATA ascii\n\n";
  // Fields are found by name, and an absent intensity becomes 0. In the second case COLUMNS and
  // FIELDS add up to z, x, y, so the body 3, 1, 2 is the point 1, 2, 3. In the third a record
  // takes 3 + 1 + 0 + 4 + 4 + 8 + 4 = 24 bytes, and x is the first of its two values. Of two
  // fields named x, the later one counts.
  const std::tuple<std::string, std::string, Floats> cases[] = {
      {comments + "FIELDS x y z intensity\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nPOINTS 2\n",
       Pack(1.F, 2.F, 3.F, 4.F, 5.F, 6.F, 7.F, 8.F, 9.F, 9.F, 9.F, 9.F),
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"SIZE 4 4 8\r\nCOLUMNS z x\r\nFIELDS y\r\nPOINTS 1\r\n", Pack(3.F, 1.F, 2.0), {1, 2, 3, 0}},
      {"FIELDS _ intensity _ x y z _\nSIZE 1 1 1 2 4 8 4\nTYPE U U U I U I F\nCOUNT 3 1 0 2 1 1 "
       "1\nPOINTS 2\n",
       "pad" +
           Pack(std::uint8_t{200}, std::int16_t{-1}, std::int16_t{9}, 3'000'000'000U, -3L, 9.F) +
           "pad" + Pack(std::uint8_t{8}, std::int16_t{5}, std::int16_t{9}, 6U, 7L, 9.F),
       {-1, 3e9, -3, 200, 5, 6, 7, 8}},
      {"FIELDS x y z intensity\nSIZE 4 4 4 2\nTYPE F F F U\nPOINTS 1\n",
       Pack(1.F, 2.F, 3.F, std::uint16_t{60'000}),
       {1, 2, 3, 60'000}},
      {"FIELDS x y z x\nSIZE 4 4 4 4\nPOINTS 1\n", Pack(9.F, 2.F, 3.F, 1.F), {1, 2, 3, 0}},
      {"FIELDS x y z\nSIZE 4 4 4\nPOINTS 0\n", "", {}},
  };
  for (const auto& [header, body, expected] : cases) {
    const auto [problem, values] = Read(header + "DATA binary\r\n" + body);
    EXPECT_EQ(problem, std::nullopt) << header;
    EXPECT_EQ(values, expected) << header;
  }
}

TEST(PcdReader, SaysWhyAFileCannotBeUsed) {
  // A later line replaces an earlier one.
  const std::string good = "FIELDS x y z\nSIZE 4 4 4\nPOINTS 1\n";
  // The last COUNT is 2^62. Times 4 bytes it is 2^64, which wraps to 0 in 64 bits and would look
  // like an empty field.
  const std::pair<std::string, const char*> cases[] = {
      {good + "DATA ascii", "binary is needed"},
      {good + "DATA binary_compressed", "binary is needed"},
      {good, "no DATA line"},
      {"FIELDS x y z\nSIZE 4 4 4\nDATA binary", "no POINTS line"},
      {good + "POINTS -1\nDATA binary", "POINTS line"},
      {"FIELDS x y Z\nSIZE 4 4 4\nPOINTS 1\nDATA binary", "no field z"},
      {good + "COUNT 1 0 1\nDATA binary", "no field y"},
      {"FIELDS x y z\nPOINTS 1\nDATA binary", "0 SIZE values"},
      {good + "TYPE F F\nDATA binary", "2 TYPE values"},
      {good + "COUNT 1 1 1 1\nDATA binary", "4 COUNT values"},
      {good + "SIZE 4 4 4x\nDATA binary", "SIZE line"},
      {good + "SIZE 4 2 4\nDATA binary", "field y"},
      {good + "COUNT 1 1 4611686018427387904\nDATA binary", "larger than any file"},
  };
  for (const auto& [header, reason] : cases) {
    const auto [problem, values] = Read(header + "\n" + Pack(1.F, 2.F, 3.F));
    EXPECT_THAT(problem, Optional(HasSubstr(reason))) << header;
    EXPECT_EQ(values, Floats{}) << header;
  }
}

TEST(PcdReader, KeepsTheWholeRecordsOfAShortBodyWhateverTheHeaderClaims) {
  // The body has 20 bytes, one record of 12 and a part of the next. The last claim is 2^62 + 1
  // points: times 12 that wraps to 12 bytes in 64 bits, so a check on the product alone would find
  // the body complete.
  for (const std::string claimed : {"2", "100000000000", "4611686018427387905"}) {
    const auto [problem, values] = Read("FIELDS x y z\nSIZE 4 4 4\nPOINTS " + claimed +
                                        "\nDATA binary\n" + Pack(1.F, 2.F, 3.F, 4.F, 5.F));
    EXPECT_EQ(problem, "the body ends after 1 of " + claimed + " points");
    EXPECT_EQ(values, (Floats{1, 2, 3, 0}));
  }
}

}  // namespace
}  // namespace velarn::test
