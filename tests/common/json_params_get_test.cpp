/*
 * Checks how GetParam converts JSON values, and that a failure changes nothing and logs one
 * record. Read and ExpectUnreadable wrap a value in an object under "key" and cover the two
 * outcomes.
 */
#include "common/json_params_get.h"

#include <gmock/gmock.h>

#include "support/recording_logger.h"

namespace velarn::test {
namespace {

using Json = nlohmann::json;
using Ints = std::vector<int>;

// `out` is the content before the call, so a list that is appended to instead of replaced shows
// up.
template <typename T>
T Read(const char* value, T out = {}) {
  EXPECT_TRUE(GetParam(Json{{"key", Json::parse(value)}}, "key", out)) << value;
  return out;
}

template <typename T>
void ExpectUnreadable(const char* value, const T& before) {
  const auto logger = RecordingLogger::Install();
  T out = before;
  EXPECT_FALSE(GetParam(Json{{"key", Json::parse(value)}}, "key", out)) << value;
  EXPECT_EQ(out, before) << value;
  EXPECT_EQ(logger->Take(), Lines{"1 [Detector] Invalid config file: key failed to parse correctly"
                                  " - json_params_get.h"});
}

TEST(GetParam, ConvertsNumbersAndReplacesLists) {
  EXPECT_EQ(Read<Ints>("[2.9, -2.9, true]", {7}), (Ints{2, -2, 1}));
  // Out of range values stop at the limits. The first is 2^32 + 12, which would become 12 if it
  // wrapped.
  EXPECT_EQ(Read<Ints>("[4294967308, -1e30]"), (Ints{INT_MAX, INT_MIN}));
  EXPECT_EQ(Read<float>("true"), 1.0F);
  EXPECT_EQ(Read<std::vector<float>>("[]", {7}), std::vector<float>{});
  EXPECT_EQ(Read<std::vector<Ints>>("[[1, 2], []]"), (std::vector<Ints>{{1, 2}, {}}));
}

// In the last two cases the first element converts and a later one does not, so a list may reach
// the output only when it is complete.
TEST(GetParam, LeavesTheOutputAloneWhenAValueDoesNotConvert) {
  ExpectUnreadable("null", 7);
  ExpectUnreadable(R"("5")", 7);
  ExpectUnreadable("1", false);
  ExpectUnreadable("1", Ints{7});
  ExpectUnreadable(R"([1, "a"])", Ints{7});
  ExpectUnreadable("[[1, 2, 3], 4]", std::vector<Ints>{{7}});
}

TEST(GetParam, ReportsAMissingKeyAlsoWhenTheNodeIsNoObject) {
  const auto logger = RecordingLogger::Install();
  for (const char* node : {R"({"Key": 1})", R"(["key"])"}) {
    int out = 7;
    EXPECT_FALSE(GetParam(Json::parse(node), "key", out));
    EXPECT_EQ(logger->Take(),
              Lines{"1 [Detector] Invalid config file: missing key key - json_params_get.h"});
  }
}

}  // namespace
}  // namespace velarn::test
