#include "console/panes/logs/log_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace console::logs {

namespace {

constexpr int64_t kChunk = 4096;
// What a carried text needs to keep: a joined line is judged in pieces of
// kLogLineCut bytes (records glued on by earlier logging clients), as many
// as a chunk can hold and one more.
constexpr size_t kCarryKeep = (kChunk / ktlog::kLogLineCut + 2) * ktlog::kLogLineCut;

class File {
 public:
  explicit File(const std::string &path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  // The length of a regular file, -1 when it cannot be read.
  int64_t Length() const {
    struct stat st{};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  }
  // Reads exactly [at, at + n) into `out`; false on a failure or a short read.
  bool Read(int64_t at, size_t n, char *out) const {
    size_t got = 0;
    while (got < n) {
      ssize_t r = ::pread(fd_, out + got, n - got, static_cast<off_t>(at + static_cast<int64_t>(got)));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      got += static_cast<size_t>(r);
    }
    return true;
  }

 private:
  int fd_;
};

ktlog::LogTargetFilter targetFilter(const LogReadRequest &r) {
  ktlog::LogTargetFilter f;
  f.Workspace = r.WorkspaceFilter;
  f.Target = r.TargetFilter;
  f.Hosts = ktlog::SplitHostList(r.HostList);
  f.Lookup = r.Lookup;
  return f;
}

void keepCarry(std::string &carry) {
  if (carry.size() > kCarryKeep) carry.resize(kCarryKeep);
}

}  // namespace

LogRowView MakeLogRow(std::string_view type, std::string_view source, std::string_view time,
                      std::string_view message) {
  LogRowView row;
  const int level = ktlog::LogLevelOf(type);
  row.Image = level - 1;
  row.Type = type;
  row.Time = time;
  row.Source = source;
  row.Message = message;
  row.Data.StateMark = ktlog::LogStateMark(source, message);
  return row;
}

namespace {

// Judges one record's text and inserts its row; true when it was inserted.
bool insertRecord(LogRowList &list, LogDirection direction, std::string_view line, int32_t typeMask,
                  int32_t sourceMask, const ktlog::LogTargetFilter &filter) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  std::string_view f[5];
  if (ktlog::SplitLogFields(line, f) != 4) return false;
  if (!ktlog::LogLevelPasses(f[0], typeMask) || !ktlog::LogSourcePasses(f[1], sourceMask) ||
      !ktlog::LogTargetPasses(f[3], filter))
    return false;
  const LogRowView row = MakeLogRow(f[0], f[1], f[2], f[3]);
  if (direction == LogDirection::Backward)
    list.AppendRow(row);
  else
    list.InsertRowAtTop(row);
  return true;
}

}  // namespace

int32_t ParseLogLine(LogRowList &list, LogDirection direction, std::string_view piece, std::string_view carried,
                     int32_t typeMask, int32_t sourceMask, const ktlog::LogTargetFilter &filter) {
  if (piece.empty() && carried.empty()) return 0;
  // The whole line first: a line the chunks cut is judged as one (the cut
  // of an over-long line comes after the join).
  std::string joined;
  std::string_view line = piece;
  if (!carried.empty()) {
    joined.reserve(piece.size() + carried.size());
    if (direction == LogDirection::Backward) {
      joined.append(piece).append(carried);
    } else {
      joined.append(carried).append(piece);
    }
    line = joined;
  }
  // The pieces come without their line feed: a line of kLogLineMax bytes or
  // more was longer than kLogLineMax with it.
  if (line.size() < ktlog::kLogLineMax)
    return insertRecord(list, direction, line, typeMask, sourceMask, filter) ? 1 : 0;
  // An over-long line shows its first kLogLineCut bytes. Files written by
  // earlier logging clients hold records glued on: those clients cut a long
  // record to kLogLineCut bytes together with its line feed, so the next
  // record follows right there. Each kLogLineCut-byte piece is judged as a
  // record of its own, oldest first in the file (a piece that is only the
  // rest of a long text has no fields and is dropped).
  std::vector<std::string_view> records;
  for (size_t at = 0; at < line.size(); at += ktlog::kLogLineCut)
    records.push_back(ktlog::CutUtf8(line.substr(at), ktlog::kLogLineCut));
  int32_t rows = 0;
  // Backward rows go to the bottom, newest first; forward rows to the top,
  // oldest first.
  if (direction == LogDirection::Backward) std::reverse(records.begin(), records.end());
  for (std::string_view record : records)
    rows += insertRecord(list, direction, record, typeMask, sourceMask, filter) ? 1 : 0;
  return rows;
}

int32_t ReadLogBackward(LogReadRequest &r) {
  r.AtStart = r.AtEnd = true;
  if (r.TypeMask == 0 || r.SourceMask == 0 || r.List == nullptr) return 0;
  File file(r.FilePath);
  const int64_t length = file.Length();
  if (length < 0) return 0;
  int64_t start = r.StartPosition;
  if (start < 0 || start > length) start = length;
  r.FirstPosition = r.LastPosition = start;
  const ktlog::LogTargetFilter filter = targetFilter(r);
  int32_t rows = 0;
  int64_t pos = start;  // the bytes before pos are not read yet
  std::string carry;    // the start of the line that runs on past pos
  char chunk[kChunk];
  while (pos > 0 && rows < r.LineLimit) {
    const int64_t chunkStart = std::max<int64_t>(0, pos - kChunk);
    const auto size = static_cast<size_t>(pos - chunkStart);
    if (!file.Read(chunkStart, size, chunk)) break;
    const std::string_view text(chunk, size);
    size_t end = size;  // the part of the chunk not handled yet is [0, end)
    while (rows < r.LineLimit && end > 0) {
      const void *hit = memrchr(chunk, '\n', end);
      if (hit == nullptr) break;
      const size_t nl = static_cast<size_t>(static_cast<const char *>(hit) - chunk);
      rows += ParseLogLine(*r.List, LogDirection::Backward, text.substr(nl + 1, end - nl - 1), carry, r.TypeMask,
                           r.SourceMask, filter);
      carry.clear();
      r.FirstPosition = chunkStart + static_cast<int64_t>(nl) + 1;
      end = nl;
    }
    if (rows >= r.LineLimit) break;
    if (chunkStart == 0) {
      // The file's first line.
      rows += ParseLogLine(*r.List, LogDirection::Backward, text.substr(0, end), carry, r.TypeMask, r.SourceMask,
                           filter);
      r.FirstPosition = 0;
      break;
    }
    // The chunk's head belongs to a line that starts in an earlier chunk.
    carry.insert(0, text.substr(0, end));
    keepCarry(carry);
    pos = chunkStart;
  }
  r.AtStart = r.FirstPosition == 0;
  r.AtEnd = r.LastPosition == length;
  return rows;
}

int32_t ReadLogForward(LogReadRequest &r) {
  r.AtStart = r.AtEnd = true;
  if (r.TypeMask == 0 || r.SourceMask == 0 || r.List == nullptr) return 0;
  File file(r.FilePath);
  const int64_t length = file.Length();
  if (length < 0) return 0;
  int64_t start = r.StartPosition;
  if (start < 0) start = 0;
  if (start > length) start = length;
  r.FirstPosition = start;
  const ktlog::LogTargetFilter filter = targetFilter(r);
  int32_t rows = 0;
  int64_t pos = start;        // the next byte to read
  int64_t lineStart = start;  // the start of the line being gathered
  bool limited = false;
  std::string carry;
  char chunk[kChunk];
  while (pos < length && !limited) {
    const auto size = static_cast<size_t>(std::min<int64_t>(kChunk, length - pos));
    if (!file.Read(pos, size, chunk)) break;
    const std::string_view text(chunk, size);
    size_t from = 0;
    while (from < size) {
      const void *hit = std::memchr(chunk + from, '\n', size - from);
      if (hit == nullptr) break;
      const size_t nl = static_cast<size_t>(static_cast<const char *>(hit) - chunk);
      rows += ParseLogLine(*r.List, LogDirection::Forward, text.substr(from, nl - from), carry, r.TypeMask,
                           r.SourceMask, filter);
      carry.clear();
      lineStart = pos + static_cast<int64_t>(nl) + 1;
      from = nl + 1;
      if (rows >= r.LineLimit) {
        limited = true;
        r.LastPosition = pos + static_cast<int64_t>(nl);
        break;
      }
    }
    if (limited) break;
    if (carry.size() < kCarryKeep) carry.append(text.substr(from, std::min(size - from, kCarryKeep - carry.size())));
    pos += static_cast<int64_t>(size);
  }
  if (!limited) r.LastPosition = lineStart;  // the file's end, or the start of a line still being written
  r.AtStart = r.FirstPosition == 0;
  r.AtEnd = !limited && pos >= length;
  return rows;
}

}  // namespace console::logs
