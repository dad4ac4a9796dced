#include "game/claim_code.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

#include "tests/table_rows.h"

namespace tallumo {
namespace {

TEST(ClaimCodeTest, OneSeedAndSerialGiveOneCodeOfTheAlphabet) {
  const std::string code = MakeClaimCode("20261218", "0017");
  EXPECT_EQ(code, MakeClaimCode("20261218", "0017"));
  ASSERT_EQ(code.size(), kClaimCodeLength);
  EXPECT_EQ(NormalClaimCode(code), code);
  // Sheets printed with a seed stay claimable by a later build.
  EXPECT_EQ(code, "MQHX8F");
}

TEST(ClaimCodeTest, AnotherSeedOrSerialGivesAnotherCode) {
  std::set<std::string> codes;
  std::set<char> characters;
  for (int serial = 1; serial <= 1000; ++serial) {
    const std::string code = MakeClaimCode("17", std::to_string(serial));
    codes.insert(code);
    characters.insert(code.begin(), code.end());
  }
  // 31^6 codes: a thousand cards hardly ever share one.
  EXPECT_GE(codes.size(), 999U);
  EXPECT_EQ(characters.size(), kClaimCodeAlphabet.size());
  EXPECT_NE(MakeClaimCode("17", "1"), MakeClaimCode("18", "1"));
  // The seed is a key, not a prefix of the serial.
  EXPECT_NE(MakeClaimCode("1", "71"), MakeClaimCode("17", "1"));
  EXPECT_NE(MakeClaimCode("", "1"), MakeClaimCode("", "2"));
}

struct TypedCase {
  const char* name;
  const char* typed;
  const char* normal;  // "" when not a code
};

void PrintTo(const TypedCase& row, std::ostream* out) { *out << row.name; }

class NormalClaimCodeTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(NormalClaimCodeTest, IsTheCodeTrimmedAndUpperCasedOrNothing) {
  EXPECT_EQ(NormalClaimCode(GetParam().typed), GetParam().normal);
}

const TypedCase kTyped[] = {
    {"valid", "K7Q2PX", "K7Q2PX"},
    {"lower case typed", "k7q2px", "K7Q2PX"},
    {"mixed case and blanks", " \tk7Q2pX \r\n", "K7Q2PX"},
    {"too short", "K7Q2P", ""},
    {"too long", "K7Q2PXA", ""},
    {"empty", "", ""},
    {"inner blank", "K7Q 2PX", ""},
    {"zero", "K7Q20X", ""},
    {"letter O", "K7Q2OX", ""},
    {"one", "K7Q21X", ""},
    {"letter I", "K7Q2IX", ""},
    {"letter L", "K7Q2LX", ""},
    {"lower-case l", "k7q2lx", ""},
    {"punctuation", "K7Q-PX", ""},
    {"a byte above ASCII", "K7Q2P\xC3", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, NormalClaimCodeTest, ::testing::ValuesIn(kTyped),
                         testing::RowName());

TEST(ClaimCodeDigestTest, IsTheHexSha256OfTheNormalCode) {
  const std::string digest = "630534baaa77c0e7832db55629db77db3e700facc44fd9f25c51aeb78e0a705a";
  EXPECT_EQ(ClaimCodeDigest("K7Q2PX"), digest);
  EXPECT_EQ(ClaimCodeDigest(" k7q2px"), digest);
}

TEST(ClaimCodeDigestTest, MatchesOnlyItsOwnCodeHoweverTyped) {
  const std::string digest = ClaimCodeDigest("K7Q2PX");
  EXPECT_TRUE(ClaimCodeMatches(digest, "K7Q2PX"));
  EXPECT_TRUE(ClaimCodeMatches(digest, " k7q2px "));
  EXPECT_FALSE(ClaimCodeMatches(digest, "K7Q2PY"));
  EXPECT_FALSE(ClaimCodeMatches(digest, "K7Q2P"));
  EXPECT_FALSE(ClaimCodeMatches(digest, ""));
  // The digest of no code matches no typed text either.
  EXPECT_FALSE(ClaimCodeMatches(ClaimCodeDigest(""), ""));
  EXPECT_FALSE(ClaimCodeMatches(ClaimCodeDigest(""), "K7Q"));
  EXPECT_FALSE(ClaimCodeMatches("", "K7Q2PX"));
  EXPECT_FALSE(ClaimCodeMatches(digest.substr(0, 63), "K7Q2PX"));
}

TEST(ClaimCodeLineTest, IsReadBackAsItsCode) {
  EXPECT_EQ(ClaimCodeLine("K7Q2PX"), "# code K7Q2PX");
  EXPECT_EQ(ClaimCodeOfLine(ClaimCodeLine("K7Q2PX")), "K7Q2PX");
  EXPECT_EQ(ClaimCodeOfLine("  #  code k7q2px"), "");
  EXPECT_EQ(ClaimCodeOfLine("\t# code   k7q2px \r"), "K7Q2PX");
  EXPECT_TRUE(IsClaimCodeLine("# code"));
  EXPECT_TRUE(IsClaimCodeLine("# code K7Q"));
  EXPECT_FALSE(IsClaimCodeLine("# codes K7Q2PX"));
  EXPECT_FALSE(IsClaimCodeLine("card 0017"));
}

}  // namespace
}  // namespace tallumo
