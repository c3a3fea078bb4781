#include "core/md5.h"

#include <cstdio>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

TEST(cMD5, RfcTestSuiteInUpperCase) {
  // The test suite of RFC 1321, appendix A.5.
  const struct {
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
  for (const auto &c : cases) EXPECT_STREQ(md5.DigestString(c.text), c.digest) << '"' << c.text << '"';
}

TEST(cMD5, SecondDigestOverwritesTheFirstResult) {
  cMD5 md5;
  const char *first = md5.DigestString("a");
  const std::string kept = first;
  const char *second = md5.DigestString("abc");
  EXPECT_EQ(first, second);  // one result text per object
  EXPECT_STREQ(first, "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(kept, "0CC175B9C0F1B6A831C399E269772661");
}

TEST(cMD5, FileOverSeveralChunksMatchesTheWholeContent) {
  char path[] = "/tmp/ktmd5XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string content;
  for (size_t i = 0; content.size() < 2 * cMD5::kFileChunk + 12345; ++i) content += char('a' + i % 26 + (i / 26) % 3);
  ASSERT_EQ(write(fd, content.data(), content.size()), ssize_t(content.size()));
  close(fd);
  cMD5 file;
  cMD5 whole;
  const std::string fromFile = file.DigestFile(path);
  EXPECT_EQ(fromFile, whole.DigestBytes(content.data(), content.size()));
  EXPECT_EQ(fromFile.size(), 32u);
  unlink(path);
  EXPECT_STREQ(file.DigestFile(path), "");  // gone: the empty text
}
