// Decodes the input into a session of statements and runs it through the
// shell's line path (or the library's steps, by the input's first byte),
// checking each step against a model of its own: the lines received, the
// rows of every table and the files SAVE writes. The model shares nothing
// with the code under test: it builds each line from what it decided the
// line does, so it needs no tokenizer and no handler, and keeps the rows as
// plain strings.
//
// The input chooses, line by line:
//   - CREATE TABLE and INSERT statements (right, too few values, a wrong
//     type, too many, an unknown table), SHOW, SAVE, EXIT, lines that are no
//     statement, and wild lines of the input's bytes, after which only the
//     log is modelled (the library path is then also run and compared);
//   - a repeat of the next line, its values numbered or the same each time;
//   - what SAVE finds at its file name: nothing, a file with mode bits, a
//     link to a file, a dangling link, a FIFO with a reader, a folder;
//   - a failure for the next line: its N-th allocation (operator new or a
//     large block), or the N-th call of one system call of the seam
//     (engine/SystemCalls.h).
// The first byte chooses the path (bit 0) and whether standard output has
// room for direct writes (bit 1 clear). An input that begins with a
// printable byte is read as text instead, as the shell reads its input,
// each line wild (the seed corpus, the golden inputs); its length's parity
// chooses the room.
// After a line refused for lack of memory the log and the listing are those
// before the line; after a SAVE that failed, the file is the old one byte
// for byte and no temporary file is left.
//
// Linked by two targets, which set its limits (fuzz/ShellTarget.h):
// shell_fuzz, with small counts and values, and shell_scale_fuzz, whose
// repeats and values pass a log block, 1,024 cells and 64 KiB of text in a
// chunk, and lines of 64 KiB.
#include "fuzz/ShellTarget.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/DBEngine.h"
#include "engine/SystemCalls.h"
#include "fuzz/FuzzSupport.h"
#include "language/Parserv4.h"
#include "tests/support/Output.h"

namespace {

// ---------------------------------------------------------------------------
// Failure injection. Counters are armed for one line and read by operator
// new, the large-block hooks and the system-call table; only the thread
// that runs the session is counted (a FIFO's reader runs beside it).

enum Call { kOpen, kWrite, kPoll, kFsync, kFchown, kFchmod, kRename, kClose, kCalls };

struct Injection {
  long allocationsLeft = 0;  // > 0: the allocation that brings it to 0 fails
  bool allocationFailed = false;
  int failingCall = -1;
  long callsLeft = 0;  // > 0: the call that brings it to 0 fails
  int failingErrno = EIO;
  bool callFailed = false;
};

Injection& injection() {
  static Injection state;
  return state;
}

bool& onSessionThread() {
  thread_local bool session = false;
  return session;
}

bool allocationFails() {
  Injection& now = injection();
  if (!onSessionThread() || now.allocationsLeft <= 0) {
    return false;
  }
  if (--now.allocationsLeft == 0) {
    now.allocationFailed = true;
    return true;
  }
  return false;
}

bool callFails(Call call) {
  Injection& now = injection();
  if (!onSessionThread() || call != now.failingCall || now.callsLeft <= 0) {
    return false;
  }
  if (--now.callsLeft == 0) {
    now.callFailed = true;
    errno = now.failingErrno;
    return true;
  }
  return false;
}

void disarm() {
  injection().allocationsLeft = 0;
  injection().callsLeft = 0;
  injection().failingCall = -1;
}

using dbshell::internal::realSystemCalls;
using dbshell::internal::SystemCalls;

const SystemCalls kCountedCalls = {
    [](const char* path, int flags, mode_t mode) {
      return callFails(kOpen) ? -1 : realSystemCalls().open(path, flags, mode);
    },
    [](int fd, const void* bytes, size_t count) -> ssize_t {
      return callFails(kWrite) ? -1 : realSystemCalls().write(fd, bytes, count);
    },
    [](pollfd* fds, nfds_t count, int timeout) {
      return callFails(kPoll) ? -1 : realSystemCalls().poll(fds, count, timeout);
    },
    [](int fd) { return callFails(kFsync) ? -1 : realSystemCalls().fsync(fd); },
    [](int fd, uid_t owner, gid_t group) {
      return callFails(kFchown) ? -1 : realSystemCalls().fchown(fd, owner, group);
    },
    [](int fd, mode_t mode) {
      return callFails(kFchmod) ? -1 : realSystemCalls().fchmod(fd, mode);
    },
    [](const char* from, const char* to) {
      return callFails(kRename) ? -1 : realSystemCalls().rename(from, to);
    },
    // The descriptor is closed all the same, as Linux does on a failed close.
    [](int fd) {
      const int result = realSystemCalls().close(fd);
      return callFails(kClose) ? -1 : result;
    },
};

}  // namespace

// Every allocation of the default alignment, counted. All take memory from
// malloc, so that the sanitizer still sees every block (though no longer
// tells new from new[]).
namespace {
void* allocate(size_t size) noexcept {
  return allocationFails() ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* allocateOrThrow(size_t size) {
  void* memory = allocate(size);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}
}  // namespace

void* operator new(size_t size) { return allocateOrThrow(size); }
void* operator new[](size_t size) { return allocateOrThrow(size); }
void* operator new(size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }
void* operator new[](size_t size, const std::nothrow_t& /*tag*/) noexcept { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, size_t /*size*/) noexcept { std::free(memory); }
void operator delete[](void* memory, size_t /*size*/) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept { std::free(memory); }

namespace dbshell {
inline namespace v2 {
namespace internal {
// The hooks of the block allocator built with DB_BLOCK_FAULTS.
bool blockAllocationFails() { return allocationFails(); }
bool reserveMappingFails() { return false; }
}  // namespace internal
}  // namespace v2
}  // namespace dbshell

namespace {

// ---------------------------------------------------------------------------
// Reporting.

void showText(const char* label, const std::string& text, size_t from) {
  constexpr size_t kWhole = size_t{1} << 16;
  std::fprintf(stderr, "%s (%zu bytes", label, text.size());
  if (text.size() <= kWhole) {
    std::fprintf(stderr, "):\n");
    std::fwrite(text.data(), 1, text.size(), stderr);
  } else {
    const size_t start = from < 512 ? 0 : from - 512;
    std::fprintf(stderr, ", from byte %zu):\n", start);
    std::fwrite(text.data() + start, 1, std::min<size_t>(2048, text.size() - start), stderr);
  }
  std::fprintf(stderr, "\n---\n");
}

// Stops the run when `actual` differs from `expected`, showing both and
// where they first differ.
void expectSame(const char* what, const std::string& expected, const std::string& actual) {
  if (expected == actual) {
    return;
  }
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
    ++at;
  }
  std::fprintf(stderr, "\n%s differs at byte %zu\n", what, at);
  showText("expected", expected, at);
  showText("actual", actual, at);
  std::abort();
}

void expect(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "\ncheck failed: %s\n", what);
    std::abort();
  }
}

// ---------------------------------------------------------------------------
// Standard output: a fixed area, allocated once for the process and never
// zeroed, that the shell writes straight into when it has room; or, for
// half the inputs, an area the shell is not shown, so that every write goes
// through the stream buffer's calls. What overflows is dropped.

class Capture : public std::streambuf {
 public:
  static constexpr size_t kSize = size_t{1} << 22;
  Capture() : area_(new char[kSize]) { restart(true); }
  // Starts afresh, with the area open to direct writes when `roomy`.
  void restart(bool roomy) {
    roomy_ = roomy;
    used_ = 0;
    lost_ = false;
    if (roomy) {
      setp(area_.get(), area_.get() + kSize);
    } else {
      setp(nullptr, nullptr);
    }
  }
  size_t mark() const { return roomy_ ? static_cast<size_t>(pptr() - pbase()) : used_; }
  // All written since restart(), unless some was lost.
  std::string_view text() const { return {area_.get(), mark()}; }
  bool lost() const { return lost_; }
  // Whether the text written since `from`, all kept, holds `text`.
  bool holdsSince(size_t from, std::string_view text) const {
    return std::string_view(area_.get() + from, mark() - from).find(text) != std::string_view::npos;
  }

 protected:
  int overflow(int c) override {
    if (roomy_) {
      lost_ = true;
      setp(area_.get(), area_.get() + kSize);
    }
    if (c != traits_type::eof()) {
      const char byte = static_cast<char>(c);
      xsputn(&byte, 1);
    }
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    if (roomy_) {
      return std::streambuf::xsputn(bytes, count);
    }
    const auto size = static_cast<size_t>(count);
    if (size > kSize - used_) {
      lost_ = true;
      used_ = 0;
    }
    if (size <= kSize) {
      std::memcpy(area_.get() + used_, bytes, size);
      used_ += size;
    }
    return count;
  }

 private:
  std::unique_ptr<char[]> area_;
  bool roomy_ = true;
  size_t used_ = 0;
  bool lost_ = false;
};

Capture& capture() {
  static Capture buffer;
  return buffer;
}

// ---------------------------------------------------------------------------
// The model.

struct ModelColumn {
  std::string name;
  std::string type;  // as declared and as listed: "INTEGER" or "VARCHAR(n)"
  std::vector<std::string> cells;
};

struct ModelTable {
  std::string name;
  std::vector<ModelColumn> columns;
};

struct Model {
  std::vector<ModelTable> tables;
  std::string log;  // every line received, each followed by "\n"
  bool tablesKnown = true;
};

ModelTable sampleTable(const char* name, const std::vector<std::vector<std::string>>& cells) {
  ModelTable table{name, {}};
  const char* const names[] = {"Breakfast", "Lunch", "Dinner"};
  for (size_t c = 0; c < 3; ++c) {
    table.columns.push_back({names[c], "VARCHAR(20)", cells[c]});
  }
  return table;
}

Model startingModel() {
  Model model;
  model.tables.push_back(sampleTable("Food", {{"Pancakes", "Waffles", "Biscuits"},
                                              {"Turkey Sandwich", "Caesar Salad", "Pizza"},
                                              {"Steak", "Shrimp", "Ribs"}}));
  model.tables.push_back(sampleTable("MoarFood", {{"Pancakes", "Bacon", "Eggs"},
                                                  {"Turkey Sandwich", "Pasta Salad", "Taco"},
                                                  {"Steak", "Fajitas", "Spaghetti"}}));
  return model;
}

// The listing of every table as Relation::display prints it, the tables of
// each name together, names in the order of their first table.
std::string modelListing(const Model& model) {
  std::string out;
  std::vector<const std::string*> names;
  for (const ModelTable& table : model.tables) {
    bool seen = false;
    for (const std::string* name : names) {
      seen = seen || *name == table.name;
    }
    if (!seen) {
      names.push_back(&table.name);
    }
  }
  for (const std::string* name : names) {
    for (const ModelTable& table : model.tables) {
      if (table.name != *name) {
        continue;
      }
      out += "--------------------------\n" + table.name + "\n";
      for (const ModelColumn& column : table.columns) {
        out += "-------------\n" + column.name + "\n" + column.type + "\n\n";
        for (const std::string& cell : column.cells) {
          out += cell;
          out += '\n';
        }
        out += "-------------\n";
      }
      out += "--------------------------\n";
    }
  }
  return out;
}

// The engine's listing in the same order; every table rectangular.
std::string engineListing(DBEngine& engine) {
  std::stringbuf printed;
  std::streambuf* const previous = std::cout.rdbuf(&printed);
  for (const std::string& name : engine.getTableNames()) {
    for (const int position : engine.tablePositions(name)) {
      const Relation& table = engine.tableAt(position);
      for (const Attribute& column : table.columns()) {
        expect(column.getSize() == table.tupleCount(), "a table is not rectangular");
      }
      table.display();
    }
  }
  std::cout.flush();
  std::cout.rdbuf(previous);
  return std::move(printed).str();
}

std::string engineLog(const DBEngine& engine) {
  std::ostringstream out;
  expect(engine.commandLog().writeTo(out), "the log could not be written");
  return std::move(out).str();
}

std::string fileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// ---------------------------------------------------------------------------
// Decoding.

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  uint8_t next() { return done() ? 0 : data_[pos_++]; }
  // Up to `count` bytes of the input as they are.
  std::string_view take(size_t count) {
    count = std::min(count, size_ - pos_);
    const std::string_view bytes(reinterpret_cast<const char*>(data_ + pos_), count);
    pos_ += count;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// What SAVE finds at its file name before it writes.
enum class Prepared { kAsLeft, kAbsent, kFile, kLink, kDanglingLink, kFifo, kFolder };

// What the model expects of a line.
enum class Effect {
  kNone,     // only logged
  kCreate,   // adds `table`
  kInsert,   // appends `row` to the tables named `table.name`
  kSave,     // writes the log to `file`
  kEnd,      // ends the run with `status`
  kUnknown,  // a wild line: anything but the log may change
};

struct Line {
  std::string text;
  Effect effect = Effect::kNone;
  ModelTable table;  // kCreate: the new table; kInsert: its name
  std::vector<std::string> row;
  std::vector<size_t> valueEnds;  // kInsert: where each value ends in `text`
  std::string file;
  int status = 0;
};

const char* const kTableNames[] = {"t0", "t1", "t2", "Food", "t3", "MoarFood"};
const char* const kFileNames[] = {"a", "b", "c"};

std::string payload(ByteReader& in) {
  const size_t size = kShellLimits.payloadSizes[in.next() % kShellLimits.payloadSizes.size()];
  const char first = static_cast<char>('a' + in.next() % 26);
  std::string bytes(size, first);
  for (size_t i = 1; i < size; i += 7) {
    bytes[i] = static_cast<char>('0' + i % 10);
  }
  return bytes;
}

Line createLine(ByteReader& in) {
  Line line;
  line.effect = Effect::kCreate;
  line.table.name = kTableNames[in.next() % std::size(kTableNames)];
  const int columns = 1 + in.next() % 4;
  line.text = "CREATE TABLE " + line.table.name + " (";
  for (int c = 0; c < columns; ++c) {
    const uint8_t kind = in.next();
    std::string type = "INTEGER";
    if (kind % 3 != 0) {
      const int lengths[] = {1, 8, 20, 255};
      type = "VARCHAR(" + std::to_string(lengths[kind / 3 % 4]) + ")";
    }
    const std::string name = "c" + std::to_string(c);
    line.text += c == 0 ? " " : " , ";
    line.text += name;
    line.text += ' ';
    line.text += type;
    line.table.columns.push_back({name, type, {}});
  }
  line.text += " )";
  if (in.next() % 2 == 0) {
    line.text += " PRIMARY KEY ( c0 )";
  }
  line.text += " ;";
  return line;
}

// The first model table named `name`, or nullptr.
const ModelTable* firstNamed(const Model& model, const std::string& name) {
  for (const ModelTable& table : model.tables) {
    if (table.name == name) {
      return &table;
    }
  }
  return nullptr;
}

Line insertLine(ByteReader& in, const Model& model) {
  Line line;
  const ModelTable& target = model.tables[in.next() % model.tables.size()];
  const ModelTable& first = *firstNamed(model, target.name);
  const uint8_t form = in.next();
  const std::string separator = form & 0x10 ? " " : " , ";
  // 0-9: right; 10: too few; 11: a wrong type; 12: too many; 13: no table.
  const int variant = form % 14;
  std::string name = first.name;
  if (variant == 13) {
    name = "nosuch";
  }
  line.text = "INSERT INTO " + name + " VALUES FROM ( ";
  const size_t count = first.columns.size();
  const size_t given = variant == 10 ? in.next() % count : count;
  const size_t wrong = variant == 11 ? in.next() % count : count;
  for (size_t c = 0; c < given; ++c) {
    const bool integer = first.columns[c].type == "INTEGER";
    std::string value = payload(in);
    if (integer) {
      value = std::to_string(in.next()) + value.substr(0, value.size() / 8);
    }
    if (c == wrong && value.empty()) {
      value = "x";
    }
    line.row.push_back(value);
    if (c > 0) {
      line.text += separator;
    }
    const bool quoted = integer == (c == wrong);
    line.text += quoted ? "\"" + value : value;
    line.valueEnds.push_back(line.text.size());
    line.text += quoted ? "\"" : "";
  }
  if (variant == 12) {
    line.text += separator + "9";
  }
  line.text += " ) ;";
  if (variant >= 11) {
    line.effect = Effect::kEnd;
    line.status = 1;
  } else if (variant == 10) {
    line.effect = Effect::kNone;
  } else {
    line.effect = Effect::kInsert;
    line.table.name = first.name;
  }
  return line;
}

// A line that is no statement: the input's bytes with every capital made
// small, so that no command word can appear, repeated to `size`.
Line plainLine(ByteReader& in) {
  Line line;
  const size_t size =
      in.next() % 2 == 0 ? in.next() % 40 : in.next() * (kShellLimits.longestPlainLine / 255 + 1);
  const std::string_view seed = in.take(1 + in.next() % 16);
  for (size_t i = 0; i < size && !seed.empty(); ++i) {
    char c = seed[i % seed.size()];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    line.text += c;
  }
  return line;
}

Line wildLine(ByteReader& in) {
  Line line;
  line.text = in.take(in.next() % 64);
  line.effect = Effect::kUnknown;
  return line;
}

// The next line of the session.
Line decodeLine(ByteReader& in, const Model& model, uint8_t op) {
  Line line;
  switch (op % 16) {
    case 0:
    case 1:
      return createLine(in);
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      return insertLine(in, model);
    case 7: {
      const ModelTable& table = model.tables[in.next() % model.tables.size()];
      line.text = "SHOW " + table.name + " ;";
      return line;
    }
    case 8:
    case 9:
      line.file = kFileNames[in.next() % std::size(kFileNames)];
      line.text = "SAVE " + line.file + " ;";
      line.effect = Effect::kSave;
      return line;
    case 10:
      line.text = "EXIT ;";
      line.effect = Effect::kEnd;
      return line;
    case 11:
    case 12:
      return plainLine(in);
    default:
      return wildLine(in);
  }
}

// The lines are fed as the shell's reader hands them over: no end of line
// inside, and no "/", so that SAVE writes only in the scratch folder.
void clean(std::string& text) {
  for (char& c : text) {
    if (c == '\n') {
      c = ' ';
    } else if (c == '/') {
      c = '_';
    }
  }
}

// Gives copy `copy` of a repeated line its own values: each value of an
// INSERT, and a plain line, ends in the copy's number.
void number(Line& line, size_t copy) {
  const std::string suffix = std::to_string(copy);
  if (line.effect == Effect::kNone) {
    line.text += " " + suffix;
  } else if (line.effect == Effect::kInsert) {
    for (size_t k = line.valueEnds.size(); k-- > 0;) {
      line.text.insert(line.valueEnds[k], suffix);
      line.row[k] += suffix;
    }
  }
}

// ---------------------------------------------------------------------------
// SAVE targets.

class FifoReader {
 public:
  explicit FifoReader(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { run(); }) {}
  ~FifoReader() { finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  // Waits for what is left in the pipe and returns all that was read.
  const std::string& finish() {
    if (thread_.joinable()) {
      done_ = true;
      thread_.join();
      ::close(fd_);
    }
    return read_;
  }

 private:
  void run() {
    char buffer[4096];
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      ::poll(&ready, 1, 5);
      const bool last = done_;
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got > 0) {
        read_.append(buffer, static_cast<size_t>(got));
      } else if (last) {
        return;
      }
    }
  }

  int fd_;
  std::string read_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

struct SaveTarget {
  Prepared kind = Prepared::kAbsent;
  std::string path;     // NAME.txt
  std::string leadsTo;  // the file a link leads to
  std::string inside;   // what the file in a folder holds
  std::unique_ptr<FifoReader> reader;
  bool viaLink() const { return kind == Prepared::kLink || kind == Prepared::kDanglingLink; }
  // The file that SAVE writes: the one its link leads to, or its own.
  const std::string& written() const { return viaLink() ? leadsTo : path; }
};

void prepare(SaveTarget& target, ByteReader& in) {
  const uint8_t choice = in.next();
  const auto kind = static_cast<Prepared>(choice % 7);
  if (kind == Prepared::kAsLeft) {
    return;
  }
  target.kind = kind;
  std::error_code ignored;
  std::filesystem::remove_all(target.path, ignored);
  const auto writeOld = [&](const std::string& path) {
    std::string bytes = "old " + path + "\n" + std::string(choice, 'o');
    std::ofstream(path, std::ios::binary) << bytes;
    return bytes;
  };
  switch (target.kind) {
    case Prepared::kAsLeft:
    case Prepared::kAbsent:
      break;
    case Prepared::kFile: {
      writeOld(target.path);
      // Any bits, but readable by its owner, so that the checks can read it.
      const unsigned high = in.next();
      const unsigned low = in.next();
      const auto mode = static_cast<mode_t>(((high << 8 | low) & 07777) | 0400);
      ::chmod(target.path.c_str(), mode);
      break;
    }
    case Prepared::kLink:
      target.leadsTo = "leads-to-" + target.path;
      writeOld(target.leadsTo);
      ::symlink(target.leadsTo.c_str(), target.path.c_str());
      break;
    case Prepared::kDanglingLink:
      target.leadsTo = "missing-" + target.path;
      std::filesystem::remove(target.leadsTo, ignored);
      ::symlink(target.leadsTo.c_str(), target.path.c_str());
      break;
    case Prepared::kFifo:
      ::mkfifo(target.path.c_str(), 0600);
      target.reader = std::make_unique<FifoReader>(target.path);
      break;
    case Prepared::kFolder:
      std::filesystem::create_directory(target.path, ignored);
      target.inside = writeOld(target.path + "/inside");
      break;
  }
}

// What a regular file, or the file a link leads to, holds and its mode.
struct FileState {
  bool exists = false;
  bool regular = false;
  mode_t mode = 0;
  std::string bytes;
};

FileState stateOf(const std::string& path) {
  FileState state;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    return state;
  }
  state.exists = true;
  state.regular = S_ISREG(status.st_mode);
  state.mode = status.st_mode & 07777;
  if (state.regular) {
    state.bytes = fileBytes(path);
  }
  return state;
}

bool isLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

void expectNoTemporary() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    const std::string name = entry.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) {
      std::fprintf(stderr, "\ntemporary file left: %s\n", name.c_str());
      std::abort();
    }
  }
}

// Checks what a SAVE into `target` left, where `before` is what the file
// held before it and `saved` what it holds when the SAVE wrote it.
// `failed`: whether the failure message was printed (unknown when the
// output was lost); `injected`: whether a failure was injected.
enum class Said { kNo, kYes, kUnknown };

void checkSave(SaveTarget& target, const FileState& before, const std::string& saved, Said failed,
               bool injected) {
  expectNoTemporary();
  if (target.viaLink()) {
    expect(isLink(target.path), "SAVE did not leave the link a link");
  }
  if (target.kind == Prepared::kFifo) {
    const std::string received = target.reader->finish();
    target.reader.reset();
    struct stat status {};
    expect(::lstat(target.path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode),
           "SAVE did not leave the FIFO a FIFO");
    if (!injected) {
      expectSame("what the FIFO's reader got", saved, received);
    }
    // Without a reader, a later SAVE of the name would wait for one.
    ::unlink(target.path.c_str());
    target.kind = Prepared::kAbsent;
    return;
  }
  if (target.kind == Prepared::kFolder) {
    expect(failed != Said::kNo, "SAVE over a folder did not fail");
    expect(std::filesystem::is_directory(target.path), "SAVE did not leave the folder");
    expectSame("the file in the folder", target.inside, fileBytes(target.path + "/inside"));
    return;
  }
  const FileState after = stateOf(target.written());
  const bool old = after.exists == before.exists && after.bytes == before.bytes;
  if (failed == Said::kYes || (failed == Said::kUnknown && old && after.bytes != saved)) {
    expect(injected, "SAVE failed with no failure injected");
    expect(after.exists == before.exists, "a failed SAVE made or removed the file");
    expectSame("the file after a failed SAVE", before.bytes, after.bytes);
    expect(after.mode == before.mode, "a failed SAVE changed the file's mode");
    return;
  }
  expect(after.regular, "SAVE left no regular file");
  expectSame("the saved file", saved, after.bytes);
  if (before.exists) {
    expect(after.mode == before.mode, "SAVE did not keep the file's mode");
  }
}

// ---------------------------------------------------------------------------
// The session.

struct Session {
  DBEngine engine;
  LineParser parser;
  bool libraryPath = false;
  bool armedOnce = false;
  Model model = startingModel();
  int status = -1;
  SaveTarget targets[std::size(kFileNames)];
};

enum class Outcome { kRan, kRefused, kEnded };

// Runs the line as the shell does, or by the library's own steps within a
// statement, as DBEngine documents them.
Outcome feed(Session& session, const std::string& text) {
  try {
    if (!session.libraryPath) {
      session.parser.parse(text, session.engine);
      return Outcome::kRan;
    }
    DBEngine& engine = session.engine;
    engine.beginStatement();
    try {
      engine.storeCommands(text);
      par_line(tokenize(text), engine);
    } catch (const std::bad_alloc&) {
      engine.rollbackStatement();
      throw;
    } catch (const std::length_error&) {
      engine.rollbackStatement();
      throw;
    }
    engine.commitStatement();
    return Outcome::kRan;
  } catch (const RunEnded& ended) {
    session.status = ended.status;
    return Outcome::kEnded;
  } catch (const std::bad_alloc&) {
    return Outcome::kRefused;
  } catch (const std::length_error&) {
    return Outcome::kRefused;
  }
}

void apply(Model& model, const Line& line) {
  model.log += line.text;
  model.log += '\n';
  if (line.effect == Effect::kCreate) {
    model.tables.push_back(line.table);
  } else if (line.effect == Effect::kInsert) {
    for (ModelTable& table : model.tables) {
      if (table.name == line.table.name && table.columns.size() == line.row.size()) {
        for (size_t c = 0; c < line.row.size(); ++c) {
          table.columns[c].cells.push_back(line.row[c]);
        }
      }
    }
  } else if (line.effect == Effect::kUnknown) {
    model.tablesKnown = false;
  }
}

void checkState(Session& session) {
  expectSame("the log", session.model.log, engineLog(session.engine));
  if (session.model.tablesKnown) {
    expectSame("the listing", modelListing(session.model), engineListing(session.engine));
  }
}

// Arms the failure that the input chooses for the next line.
void arm(ByteReader& in) {
  Injection& now = injection();
  const uint8_t how = in.next();
  if (how % 2 == 0) {
    now.allocationsLeft = 1 + in.next() + (how / 2 % 8) * 256;
  } else {
    now.failingCall = how / 2 % kCalls;
    now.callsLeft = 1 + in.next() % 8;
    const int errors[] = {EIO, ENOSPC, EACCES, EDQUOT, EINTR, EAGAIN};
    now.failingErrno = errors[in.next() % std::size(errors)];
  }
}

// Runs one line, with a failure armed for it when `armed`, and checks what
// it did; returns false once the run has ended.
bool runLine(Session& session, Line& line, ByteReader& in, bool armed) {
  clean(line.text);
  Model& model = session.model;
  SaveTarget* target = nullptr;
  FileState before;
  if (line.effect == Effect::kSave) {
    target = &session.targets[line.file[0] - 'a'];
    target->path = line.file + ".txt";
    prepare(*target, in);
    before = stateOf(target->written());
  }
  injection().allocationFailed = false;
  injection().callFailed = false;
  if (armed) {
    arm(in);
    session.armedOnce = true;
  }
  const size_t printedFrom = capture().mark();
  const bool lostBefore = capture().lost();
  onSessionThread() = true;
  const Outcome outcome = feed(session, line.text);
  onSessionThread() = false;
  disarm();
  std::cout.clear();
  const bool injected = injection().allocationFailed || injection().callFailed;
  Said failedSave = Said::kUnknown;
  if (!lostBefore && !capture().lost()) {
    failedSave = capture().holdsSince(printedFrom, "Failure to save: could not write") ? Said::kYes
                                                                                       : Said::kNo;
  }
  // What SAVE writes: the log with its own line. Only a SAVE copies the log.
  const std::string saved = target != nullptr ? model.log + line.text + "\n" : std::string();

  if (outcome == Outcome::kRefused) {
    expect(injection().allocationFailed, "a line was refused with no allocation failed");
    // The statement changed nothing: the model is the snapshot before it.
    // Its SAVE may have been done before the failure, or not at all.
    if (target != nullptr) {
      checkSave(*target, before, saved, Said::kUnknown, true);
    }
    checkState(session);
    return true;
  }
  apply(model, line);
  if (outcome == Outcome::kEnded) {
    if (model.tablesKnown) {
      expect(line.effect == Effect::kEnd, "the run ended on a line that does not end it");
      expect(session.status == line.status, "the run ended with another status");
    }
    return false;
  }
  if (model.tablesKnown) {
    expect(line.effect != Effect::kEnd, "a line that ends the run did not");
  }
  if (target != nullptr) {
    checkSave(*target, before, saved, failedSave, injected);
  }
  if (injected) {
    checkState(session);
  }
  return true;
}

bool isText(uint8_t first) {
  return (first >= 0x20 && first < 0x7f) || first == '\n' || first == '\t';
}

// A session stops taking lines once its log, times the tables that a row
// may go into, passes this: far past a log block, a chunk's 1,024 cells and
// 64 KiB of text, while the tables, their listings, the model and the other
// path's outcome, each at most about that large, stay within the fuzzer's
// memory (a row goes into every table of its name).
constexpr size_t kLargestSession = size_t{64} << 20;

bool roomLeft(const Session& session) {
  return session.model.log.size() * (1 + session.model.tables.size()) < kLargestSession;
}

// Runs the session the input describes by one path; returns, when wild
// lines left the tables unknown and no failure was injected, what the other
// path must reproduce: the listing, the log, the status and the output.
std::string runSessionOf(const uint8_t* data, size_t size, bool libraryPath) {
  ByteReader in(data, size);
  in.next();
  capture().restart(isText(data[0]) ? size % 2 == 0 : (data[0] & 2) == 0);
  Session session;
  session.libraryPath = libraryPath;
  installSampleDatabase(session.engine);
  bool going = true;
  if (isText(data[0])) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (size_t begin = 0; going && roomLeft(session) && begin < text.size();) {
      const size_t end = std::min(text.find('\n', begin), text.size());
      Line line;
      line.text = text.substr(begin, end - begin);
      line.effect = Effect::kUnknown;
      going = runLine(session, line, in, false);
      begin = end + 1;
    }
  }
  while (going && roomLeft(session) && !in.done() && !isText(data[0])) {
    const uint8_t op = in.next();
    bool armed = false;
    size_t repeat = 1;
    bool numbered = false;
    uint8_t code = op;
    // The two high bits set: a failure for the line; 10: a repeat of it.
    if ((op & 0xc0) == 0xc0) {
      armed = true;
      code = in.next();
    } else if ((op & 0xc0) == 0x80) {
      const uint8_t count = in.next();
      repeat = 2 + count * (kShellLimits.longestRepeat - 2) / 255;
      numbered = (count & 1) != 0;
      code = in.next();
    }
    Line line = decodeLine(in, session.model, code);
    if (!session.model.tablesKnown && line.effect != Effect::kSave) {
      // The tables may be anything now: what a statement does is unknown.
      line.effect = Effect::kUnknown;
    }
    // Only INSERTs and lines that are no statement repeat many times: a
    // SAVE or a SHOW costs as much as the log or the table, and so would a
    // repeat of it, squared. A failure is armed for the last copy alone.
    // And a repeat of a long line stops at some MiB of lines: a few copies
    // of a line of 64 KiB show all that a thousand would.
    if (line.effect != Effect::kInsert && line.effect != Effect::kNone) {
      repeat = std::min<size_t>(repeat, 4);
    }
    repeat = std::min(repeat, std::max<size_t>(2, (size_t{4} << 20) / (line.text.size() + 1)));
    for (size_t copy = 0; copy < repeat && going && roomLeft(session); ++copy) {
      Line copied = line;
      if (numbered) {
        number(copied, copy);
      }
      going = runLine(session, copied, in, armed && copy + 1 == repeat);
    }
  }
  checkState(session);
  if (session.model.tablesKnown || session.armedOnce) {
    return {};
  }
  std::string outcome = engineListing(session.engine);
  outcome += engineLog(session.engine);
  outcome += "status " + std::to_string(session.status) + "\n";
  if (!capture().lost()) {
    outcome += capture().text();
  }
  return outcome;
}

// A fresh scratch folder for one session, removed after.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::snprintf(path_, sizeof path_, "input-XXXXXX");
    expect(::mkdtemp(path_) != nullptr && ::chdir(path_) == 0, "no scratch folder");
  }
  ~ScratchFolder() {
    expect(::chdir("..") == 0, "cannot leave the scratch folder");
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

 private:
  char path_[32];
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  prepareFuzzProcess();
  dbshell::internal::systemCalls() = kCountedCalls;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  const StdoutRedirect redirect(&capture());
  std::string first;
  {
    const ScratchFolder folder;
    first = runSessionOf(data, size, !isText(data[0]) && (data[0] & 1) != 0);
  }
  // Where wild lines left the model only the log, the other path must leave
  // the same tables and log and end the same way.
  if (!first.empty()) {
    std::string second;
    {
      const ScratchFolder folder;
      second = runSessionOf(data, size, isText(data[0]) || (data[0] & 1) == 0);
    }
    expectSame("the other path's tables, log and status", first, second);
  }
  return 0;
}
