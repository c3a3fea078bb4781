#include "platform/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The RFC 1321 test suite, in upper case.
TEST(Md5, Rfc1321Vectors) {
  struct Case {
    const char *text;
    const char *digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  cMD5 md5;
  for (const Case &c : cases) EXPECT_STREQ(md5.DigestString(c.text), c.digest) << c.text;
}

TEST(Md5, ResultTextIsOverwrittenByTheNextDigest) {
  cMD5 md5;
  const char *first = md5.DigestString("a");
  const char *second = md5.DigestString("abc");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(first, "900150983CD24FB0D6963F7D28E17F72");
}

// Block boundaries: 55, 56, 63, 64 and 65 bytes pad differently.
TEST(Md5, PaddingAtBlockBoundaries) {
  struct Case {
    size_t n;
    const char *digest;
  } cases[] = {
      {55, "EF1772B6DFF9A122358552954AD0DF65"},
      {56, "3B0C8AC703F828B04C6C197006D17218"},
      {63, "B06521F39153D618550606BE297466D5"},
      {64, "014842D480B571495A4A0363793F7367"},
      {65, "C743A45E0D2E6A95CB859ADAE0248435"},
  };
  for (const Case &c : cases) EXPECT_EQ(cMD5::Hex(std::string(c.n, 'a')), c.digest) << c.n;
}

TEST(Md5, FileInSeveralChunksEqualsWholeContent) {
  char path[] = "/tmp/ktmd5XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string content;
  for (int i = 0; content.size() < 2500000; ++i) content += std::to_string(i) + ",";
  FILE *f = fdopen(fd, "wb");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  cMD5 md5;
  std::string fromFile = md5.DigestFile(path);
  EXPECT_EQ(fromFile, cMD5::Hex(content));
  std::remove(path);
  EXPECT_STREQ(md5.DigestFile(path), "");
}

}  // namespace
