// The link a card's QR code holds with --join: the room's address with the
// card's serial and claim code added to its query.

#include "cli/make/join_link.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

// One table row: the room's address, the serial and code to add, and the link JoinLink must
// return.
struct LinkCase {
  const char* name;
  const char* url;
  const char* serial;
  const char* code;
  const char* link;
};

void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }

class JoinLinkTest : public ::testing::TestWithParam<LinkCase> {};

// Each address must first pass JoinUrlProblem, so the table covers only addresses the program
// accepts.
TEST_P(JoinLinkTest, AddsTheSerialAndTheCodeToTheQuery) {
  ASSERT_EQ(JoinUrlProblem(GetParam().url), std::nullopt);
  EXPECT_EQ(JoinLink(GetParam().url, GetParam().serial, GetParam().code), GetParam().link);
}

// An existing query gets "&" before the new fields, while a bare "?" or a trailing "&" gets no
// extra separator, and an address with no path gets no slash added. An empty code drops the code
// field. In the serial, space becomes %20, "&" becomes %26, "=" becomes %3D and é's two UTF-8
// bytes become %C3%A9, while "-", ".", "_" and "~" are kept as they are.
INSTANTIATE_TEST_SUITE_P(
    Table, JoinLinkTest,
    ::testing::Values(LinkCase{"the caller's address", "http://127.0.0.1:8080/", "0017", "K7Q2PX",
                               "http://127.0.0.1:8080/?serial=0017&code=K7Q2PX"},
                      LinkCase{"a scheme in capitals", "HTTPS://H/", "0017", "K7Q2PX",
                               "HTTPS://H/?serial=0017&code=K7Q2PX"},
                      LinkCase{"no path", "https://bingo.example", "00017", "K7Q2PX",
                               "https://bingo.example?serial=00017&code=K7Q2PX"},
                      LinkCase{"a query of its own", "http://h/room?night=fri", "0017", "K7Q2PX",
                               "http://h/room?night=fri&serial=0017&code=K7Q2PX"},
                      LinkCase{"an empty query", "http://h/?", "0017", "K7Q2PX",
                               "http://h/?serial=0017&code=K7Q2PX"},
                      LinkCase{"a query ending in &", "http://h/?a=1&", "0017", "K7Q2PX",
                               "http://h/?a=1&serial=0017&code=K7Q2PX"},
                      LinkCase{"no code", "http://h/", "0017", "", "http://h/?serial=0017"},
                      LinkCase{"a serial to encode", "http://h/", "P 1&x=é", "K7Q2PX",
                               "http://h/?serial=P%201%26x%3D%C3%A9&code=K7Q2PX"},
                      LinkCase{"unreserved bytes kept", "http://h/", "a-b.c_d~9", "K7Q2PX",
                               "http://h/?serial=a-b.c_d~9&code=K7Q2PX"}),
    testing::RowName());

}  // namespace
}  // namespace tallumo
