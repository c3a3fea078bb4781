// The rule of a program's interface thread: every write it makes to a hive
// belongs to a person's edit.
//
// A program with windows marks its interface thread (EditsOnlyThread).
// From then on each write that thread makes to a hive (a value written or
// removed, a key made or removed) must come inside an open EditMark: the
// console opens one for each edit a person makes (config::EditScope), and a
// window's or a view's setting kept on the way is one too. A write outside
// any is a fault of the program: the edit it belongs to could be neither
// stored whole nor refused with a word to the person. The write goes
// through as before; the fault is counted (outsideEditWrites, which the
// console's tests check), said once per process on stderr and to the
// handler (the console's daily log), and under the test run's mark
// (KELTRANE_TEST_RUN in the environment) each time on stderr with where it
// came from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform::registry {

// Marks this thread as the program's interface thread for the object's life
// (nested marks keep it marked).
class EditsOnlyThread {
 public:
  EditsOnlyThread();
  ~EditsOnlyThread();
  EditsOnlyThread(const EditsOnlyThread &) = delete;
  EditsOnlyThread &operator=(const EditsOnlyThread &) = delete;
};

// A person's edit (or a setting a window keeps) open on this thread, named
// as a person knows it ("The rename of the graph"). Marks nest; the
// outermost one's name is the edit's.
class EditMark {
 public:
  explicit EditMark(std::string what);
  ~EditMark();
  EditMark(const EditMark &) = delete;
  EditMark &operator=(const EditMark &) = delete;
};

// True while this thread has an EditMark open; the name of its outermost.
bool editOpen();
std::string openEditName();

// True on a thread marked EditsOnlyThread.
bool editsOnlyThread();

// How many writes of an interface thread came outside an edit in this
// process: a test of the console fails when its count grew.
uint64_t outsideEditWrites();

// Who hears of a write outside an edit (once per process, outside the test
// run): the line said on stderr. Empty: only stderr.
void setOutsideEditHandler(std::function<void(const std::string &line)> handler);

}  // namespace platform::registry
