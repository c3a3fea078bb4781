// Linked into every test program: the rule that each write of a program's
// interface thread belongs to a person's edit fails the test that breaks
// it, whatever program broke it.
//
// Before each test, a fresh folder is named in KELTRANE_TEST_FAULTS; this
// process and every program the test starts (they inherit the variable)
// put each write outside an edit, with where it came from, into a file of
// theirs there (platform/registry_sqlite.cpp). After the test, any such
// file fails it with its contents; the folder goes.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class EditsRuleCheck : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo &test) override {
    folder_.clear();
    // A death test's child runs the test again up to its end by exit: its
    // faults go into the folder of the test that started it.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) return;
    // So does a test program another test started (a case run again in
    // namespaces of its own): the test that started it checks the folder.
    const char *inherited = std::getenv("KELTRANE_TEST_FAULTS");
    if (inherited != nullptr && *inherited != '\0') return;
    ::mkdir(KT_TEST_FAULTS_BASE, 0700);
    std::string pattern = KT_TEST_FAULTS_BASE "/XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    // The test's name beside the faults: a folder left behind names the
    // test that never came to its end.
    std::ofstream(folder_ + "/test") << test.test_suite_name() << "." << test.name() << "\n";
    setenv("KELTRANE_TEST_FAULTS", folder_.c_str(), 1);
  }

  void OnTestEnd(const ::testing::TestInfo &) override {
    if (folder_.empty()) return;
    unsetenv("KELTRANE_TEST_FAULTS");
    std::vector<std::string> files;
    if (DIR *dir = ::opendir(folder_.c_str())) {
      while (dirent *entry = ::readdir(dir))
        if (entry->d_name[0] != '.' && std::string(entry->d_name) != "test") files.push_back(entry->d_name);
      ::closedir(dir);
    }
    for (const std::string &name : files) {
      const std::string path = folder_ + "/" + name;
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      ADD_FAILURE() << "process " << name.substr(0, name.find('.'))
                    << " wrote to the store outside a person's edit on its interface thread (a fault of the "
                       "program):\n"
                    << text.str();
      ::unlink(path.c_str());
    }
    ::unlink((folder_ + "/test").c_str());
    ::rmdir(folder_.c_str());
    folder_.clear();
  }

  std::string folder_;
};

const bool kEditsRuleCheckInPlace = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new EditsRuleCheck);
  return true;
}();

}  // namespace
