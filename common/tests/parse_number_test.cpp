#include "common/parse_number.h"

#include <gtest/gtest.h>

#include <climits>

namespace zebcommon {
namespace {

TEST(ParseNumberTest, ReadsLikeAtolAndSaturates) {
  struct Case {
    const char* text;
    int value;
  } cases[] = {
      // Digits, signs and where reading stops.
      {"40", 40}, {"+5", 5}, {"-31", -31}, {"0012", 12}, {"7x", 7}, {"12 34", 12},
      // Leading white space of every kind, and none after the sign.
      {"  -31x", -31}, {"\t12", 12}, {"\n\v\f\r 9", 9}, {"- 4", 0}, {"+ 4", 0},
      // No digits at all.
      {"", 0}, {"-", 0}, {"+", 0}, {"x5", 0}, {"--3", 0}, {"+-3", 0}, {nullptr, 0},
      // The ends of the int range, and beyond them.
      {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999", INT_MAX},
      {"-2147483648", INT_MIN}, {"-2147483649", INT_MIN}, {"-99999999999", INT_MIN},
      {"123456789012345678901234567890", INT_MAX}, {"-000000000000000000000042", -42},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << (c.text ? c.text : "null");
}

}  // namespace
}  // namespace zebcommon
