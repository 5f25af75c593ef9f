/*
 * Turns a binary PCD stream into rows of four floats. ReadHeader consumes the text through the
 * DATA line and leaves the stream at the first byte of the body. ReadLayout then works out where
 * in a record each column lies and how to convert it, ReadUpTo collects the body, and Unpack fills
 * the matrix. The stages throw Unusable for a header that cannot serve, and pcd_read_stream turns
 * that into its returned text.
 */
#include "pcd_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace velarn {
namespace {

// The position of a name is its column in the result. ReadLayout insists on the first three and
// lets the last be absent.
constexpr std::array<std::string_view, 4> kColumns = {"x", "y", "z", "intensity"};
constexpr std::size_t kReadStep = 1 << 20;

struct Unusable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using Words = std::vector<std::string>;
// The words that follow each keyword.
using Header = std::map<std::string, Words>;

// The offset counts bytes from the start of a record.
struct PointField {
  std::size_t offset = 0;
  // Null for a column that the file lacks.
  float (*read)(const char*) = nullptr;
};

// The record size covers the unused fields too, since it is the step from one point to the next.
struct Layout {
  std::array<PointField, kColumns.size()> columns;
  std::size_t record_size = 0;
};

Header ReadHeader(std::istream& stream) {
  Header header;
  // Must stop right at the DATA line, because the next byte already belongs to the body.
  for (std::string line; header.count("DATA") == 0;) {
    if (!std::getline(stream, line)) throw Unusable("the header has no DATA line");
    std::istringstream words(line);
    std::string first;
    words >> first;
    // Compares only the beginning of the word. Lines that match no keyword, such as comments or
    // VERSION, are passed over.
    const auto is = [&](const char* keyword) { return first.rfind(keyword, 0) == 0; };
    const Words rest(std::istream_iterator<std::string>(words), {});
    if (is("FIELDS") || is("COLUMNS")) {
      // Repeated lines add up here, whereas for the other keywords a later line replaces the
      // earlier one.
      header["FIELDS"].insert(header["FIELDS"].end(), rest.begin(), rest.end());
    }
    for (const char* keyword : {"SIZE", "TYPE", "COUNT", "POINTS", "DATA"}) {
      if (is(keyword)) header[keyword] = rest;
    }
  }
  return header;
}

std::size_t ParseCount(const std::string& word, const std::string& keyword) {
  std::size_t count = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), count);
  // The first test catches an empty word, a sign and an overflow, the second catches trailing
  // characters as in "12a".
  if (error != std::errc() || end != word.data() + word.size()) {
    throw Unusable("the " + keyword + " line holds a value that is not a count");
  }
  return count;
}

template <typename T>
float ReadAs(const char* bytes) {
  T value;
  // Copied instead of cast, because a field can start at an address that is not aligned for T.
  std::memcpy(&value, bytes, sizeof(T));
  return static_cast<float>(value);
}

PointField MakeField(const std::string& name, const std::string& type, std::size_t size,
                     std::size_t offset) {
  static const std::map<std::pair<std::string, std::size_t>, decltype(PointField::read)> kReaders =
      {{{"F", 4}, ReadAs<float>},        {{"F", 8}, ReadAs<double>},
       {{"I", 1}, ReadAs<std::int8_t>},  {{"U", 1}, ReadAs<std::uint8_t>},
       {{"I", 2}, ReadAs<std::int16_t>}, {{"U", 2}, ReadAs<std::uint16_t>},
       {{"I", 4}, ReadAs<std::int32_t>}, {{"U", 4}, ReadAs<std::uint32_t>},
       {{"I", 8}, ReadAs<std::int64_t>}, {{"U", 8}, ReadAs<std::uint64_t>}};
  const auto reader = kReaders.find({type, size});
  if (reader == kReaders.end()) {
    throw Unusable("the TYPE and SIZE of the field " + name + " name no kind of number");
  }
  return {offset, reader->second};
}

// Takes a copy because the lookups insert: a missing line becomes an empty entry, which the size
// check then reports. The reference to the names stays valid, as a map does not move its elements.
Layout ReadLayout(Header header) {
  const Words& names = header["FIELDS"];
  // Without these lines every field is one float value. SIZE has no such default.
  header.try_emplace("TYPE", names.size(), "F");
  header.try_emplace("COUNT", names.size(), "1");
  for (const std::string keyword : {"SIZE", "TYPE", "COUNT"}) {
    if (header[keyword].size() == names.size()) continue;
    throw Unusable("the header has " + std::to_string(names.size()) + " FIELDS, but " +
                   std::to_string(header[keyword].size()) + " " + keyword + " values");
  }

  Layout layout;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t size = ParseCount(header["SIZE"][i], "SIZE");
    const std::size_t count = ParseCount(header["COUNT"][i], "COUNT");
    const std::size_t column =
        std::find(kColumns.begin(), kColumns.end(), names[i]) - kColumns.begin();
    // Only the wanted columns need a known type; other fields merely add to the record size. If a
    // name occurs twice, the later field wins, and of a field with several values the first is
    // read.
    if (column < kColumns.size() && count > 0) {
      layout.columns[column] = MakeField(names[i], header["TYPE"][i], size, layout.record_size);
    }
    // Divides instead of multiplying, so that the test itself cannot overflow.
    if (count > 0 && size > (SIZE_MAX - layout.record_size) / count) {
      throw Unusable("SIZE and COUNT make a record larger than any file");
    }
    // For sizes 4 4 4 1 and counts of 1, the offsets are 0, 4, 8 and 12, and the record size is
    // 13.
    layout.record_size += size * count;
  }
  // Also ensures a record size above zero, by which the callers divide: a column with a reader has
  // a count and a size of at least 1.
  for (const std::size_t axis : {0, 1, 2}) {
    if (layout.columns[axis].read == nullptr) {
      throw Unusable("there is no field " + std::string(kColumns[axis]));
    }
  }
  return layout;
}

// Step by step, so that memory follows the file and not what its header claims.
std::vector<char> ReadUpTo(std::istream& stream, std::size_t limit) {
  std::vector<char> bytes;
  while (stream && bytes.size() < limit) {
    const std::size_t before = bytes.size();
    const std::size_t step = std::min(kReadStep, limit - before);
    bytes.resize(before + step);
    stream.read(&bytes[before], static_cast<std::streamsize>(step));
    // A short read delivers fewer bytes than asked for and sets the stream's fail state, which
    // ends the loop. Only the bytes that arrived are kept.
    bytes.resize(before + stream.gcount());
  }
  return bytes;
}

PointCloud Unpack(const std::vector<char>& body, const Layout& layout) {
  // The division drops a partial record at the end: 30 bytes in records of 13 give 2 rows. The
  // zeros remain in a column without a reader.
  PointCloud points = PointCloud::Zero(body.size() / layout.record_size, kColumns.size());
  for (Eigen::Index row = 0; row < points.rows(); ++row) {
    for (Eigen::Index column = 0; column < points.cols(); ++column) {
      const PointField& field = layout.columns[column];
      if (field.read == nullptr) continue;
      points(row, column) = field.read(&body[row * layout.record_size + field.offset]);
    }
  }
  return points;
}

}  // namespace

std::optional<std::string> pcd_read_stream(std::istream& stream, PointCloud& points) try {
  // Comes first, so that every early return leaves no points behind.
  points = PointCloud();
  Header header = ReadHeader(stream);
  if (header["DATA"].empty() || header["DATA"][0] != "binary") {
    return "DATA binary is needed; ascii and compressed data are not read";
  }
  if (header["POINTS"].empty()) return "the header has no POINTS line";
  const std::size_t claimed = ParseCount(header["POINTS"][0], "POINTS");
  const Layout layout = ReadLayout(header);

  // Caps the claim at the records whose bytes a size_t can count, so the product cannot wrap.
  // Whatever follows the claimed records stays unread.
  const std::size_t limit = std::min(claimed, SIZE_MAX / layout.record_size) * layout.record_size;
  points = Unpack(ReadUpTo(stream, limit), layout);
  if (static_cast<std::size_t>(points.rows()) == claimed) return std::nullopt;
  return "the body ends after " + std::to_string(points.rows()) + " of " + std::to_string(claimed) +
         " points";
} catch (const Unusable& reason) {
  return reason.what();
}

}  // namespace velarn
