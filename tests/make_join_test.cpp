// The link a card's QR code holds with --join: the room's address with the
// card's serial added to its query.

#include "cli/make/join_link.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

struct LinkCase {
  const char* name;
  const char* url;
  const char* serial;
  const char* link;
};

void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }

class JoinLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(JoinLinkTest, AddsTheSerialToTheQuery) {
  ASSERT_EQ(JoinUrlProblem(GetParam().url), std::nullopt);
  EXPECT_EQ(JoinLink(GetParam().url, GetParam().serial), GetParam().link);
}

INSTANTIATE_TEST_SUITE_P(
    Table, JoinLinkTest,
    ::testing::Values(
        LinkCase{"the caller's address", "http://127.0.0.1:8080/", "0017",
                 "http://127.0.0.1:8080/?serial=0017"},
        LinkCase{"a scheme in capitals", "HTTPS://H/", "0017", "HTTPS://H/?serial=0017"},
        LinkCase{"no path", "https://bingo.example", "00017", "https://bingo.example?serial=00017"},
        LinkCase{"a query of its own", "http://h/room?night=fri", "0017",
                 "http://h/room?night=fri&serial=0017"},
        LinkCase{"an empty query", "http://h/?", "0017", "http://h/?serial=0017"},
        LinkCase{"a query ending in &", "http://h/?a=1&", "0017", "http://h/?a=1&serial=0017"},
        LinkCase{"a serial to encode", "http://h/", "P 1&x=é",
                 "http://h/?serial=P%201%26x%3D%C3%A9"},
        LinkCase{"unreserved bytes kept", "http://h/", "a-b.c_d~9", "http://h/?serial=a-b.c_d~9"}),
    testing::RowName());

}  // namespace
}  // namespace tallumo
