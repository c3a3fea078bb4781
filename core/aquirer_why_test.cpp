#include "core/aquirer_why.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "core/shared_app_table.h"

namespace {

using ktcore::WhyKind;

class AquirerWhyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/ktwhyXXXXXX";
    root_ = mkdtemp(tmpl);
    setenv("KELTRANE_ROOT", root_.c_str(), 1);
    ResetSharedAppTableForTesting();
  }
  void TearDown() override {
    ResetSharedAppTableForTesting();
    unsetenv("KELTRANE_ROOT");
    (void)std::system(("rm -rf " + root_).c_str());
  }
  static std::string text(int32_t aquirerId) {
    std::string t;
    ktcore::WhyNotPolling(aquirerId, &t);
    return t;
  }
  std::string root_;
};

// A note is new (to be logged) only when its kind or text changes; a retry
// that fails the same way is not; a clear of another kind leaves it.
TEST_F(AquirerWhyTest, ANoteIsNewOnlyWhenItChanges) {
  EXPECT_EQ(ktcore::WhyNotPolling(6), WhyKind::None);
  EXPECT_TRUE(ktcore::NoteWhyNotPolling(6, WhyKind::Failed, "JScript compilation error [Line: 3]"));
  EXPECT_FALSE(ktcore::NoteWhyNotPolling(6, WhyKind::Failed, "JScript compilation error [Line: 3]"));
  EXPECT_EQ(ktcore::WhyNotPolling(6), WhyKind::Failed);
  EXPECT_EQ(text(6), "JScript compilation error [Line: 3]");
  EXPECT_TRUE(ktcore::NoteWhyNotPolling(6, WhyKind::Failed, "JScript compilation error [Line: 4]"));
  EXPECT_FALSE(ktcore::ClearWhyNotPolling(6, WhyKind::Stuck));
  EXPECT_EQ(text(6), "JScript compilation error [Line: 4]");
  EXPECT_TRUE(ktcore::NoteWhyNotPolling(6, WhyKind::PersonStopped, "Stopped"));
  EXPECT_FALSE(ktcore::ClearWhyNotPolling(6, WhyKind::Failed));
  EXPECT_TRUE(ktcore::ClearWhyNotPolling(6, WhyKind::PersonStopped));
  EXPECT_EQ(ktcore::WhyNotPolling(6), WhyKind::None);
  EXPECT_EQ(text(6), "");
  // Cleared, the same failure is new again.
  EXPECT_TRUE(ktcore::NoteWhyNotPolling(6, WhyKind::Failed, "JScript compilation error [Line: 3]"));
  EXPECT_EQ(ktcore::WhyNotPolling(7), WhyKind::None);
  ktcore::ForgetWhyNotPolling();
  EXPECT_EQ(ktcore::WhyNotPolling(6), WhyKind::None);
}

// Another program reads what this one noted, also after this one forgot its
// view; a long text is cut on a character's boundary.
TEST_F(AquirerWhyTest, EveryProgramReadsTheNote) {
  std::string longText;
  while (longText.size() < 300) longText += "\xE2\x82\xAC";  // three bytes each
  ASSERT_TRUE(ktcore::NoteWhyNotPolling(70000, WhyKind::AgentAway, longText));
  EXPECT_EQ(text(70000), longText.substr(0, 231));  // 77 whole characters
  const pid_t child = fork();
  if (child == 0) {
    ktcore::ResetWhyMapForTesting();
    std::string t;
    const bool ok = ktcore::WhyNotPolling(70000, &t) == WhyKind::AgentAway && t == longText.substr(0, 231) &&
                    ktcore::NoteWhyNotPolling(5, WhyKind::Stuck, "Stuck");
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(text(5), "Stuck");
}

// Many aquirers each keep their own note.
TEST_F(AquirerWhyTest, ManyAquirersKeepTheirOwnNotes) {
  for (int32_t id = 0; id < 3000; ++id)
    ASSERT_TRUE(ktcore::NoteWhyNotPolling(id * 7, WhyKind::Failed, "failed " + std::to_string(id)));
  for (int32_t id = 0; id < 3000; ++id) ASSERT_EQ(text(id * 7), "failed " + std::to_string(id));
  EXPECT_EQ(ktcore::WhyNotPolling(1), WhyKind::None);
}

}  // namespace
