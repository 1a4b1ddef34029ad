#include "engine/CommandLog.h"

#include <zstd.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "engine/FileReplace.h"
#include "storage/CellSnapshot.h"
#include "storage/SameBytes.h"

namespace dbshell {
inline namespace v2 {
namespace internal {

namespace {

// Buffers that copyInSteps copies into or from have this room past their
// contents.
constexpr size_t kStep = kCopyStep;

// The most bytes a block takes compressed, and the level it is compressed at.
constexpr size_t kPackBound = ZSTD_COMPRESSBOUND(CommandLog::kBlockSize);
constexpr int kPackLevel = 1;

// Unpacks a full block of `packedSize` bytes into `out`, of kBlockSize;
// allocates nothing.
void unpackBlock(ZSTD_DCtx* state, const char* packed, size_t packedSize, char* out) noexcept {
  ZSTD_decompressDCtx(state, out, CommandLog::kBlockSize, packed, packedSize);
}

}  // namespace

void PackerFree::operator()(ZSTD_CCtx* state) const noexcept { ZSTD_freeCCtx(state); }

void UnpackerFree::operator()(ZSTD_DCtx* state) const noexcept { ZSTD_freeDCtx(state); }

namespace {

// A new decompressor. Out of memory: throws std::bad_alloc.
std::unique_ptr<ZSTD_DCtx, UnpackerFree> newUnpacker() {
  std::unique_ptr<ZSTD_DCtx, UnpackerFree> state(ZSTD_createDCtx());
  if (!state) {
    throw std::bad_alloc();
  }
  return state;
}

// Reads the stored bytes of a log from the front, across its blocks; a
// compressed block is unpacked into `scratch`, of kBlockSize bytes. The
// common case, an entry that lies whole in one block, is read in place.
template <typename Blocks>
class BlockReader {
 public:
  BlockReader(const Blocks& blocks, size_t stored, char* scratch, ZSTD_DCtx* state)
      : blocks_(blocks), left_(stored), scratch_(scratch), state_(state) {}

  bool done() const { return left_ == 0 && next_ == end_; }

  // A length as appendLength stored it: seven bits a byte, low bits first,
  // the high bit set on every byte but the last.
  size_t length() {
    if (next_ != end_ && static_cast<unsigned char>(*next_) < 0x80) {
      return static_cast<unsigned char>(*next_++);
    }
    size_t value = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<unsigned char>(*take(1));
      value |= static_cast<size_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) {
        return value;
      }
    }
  }

  // Copies the next `count` bytes to `out`, which has kStep - 1 bytes of
  // room past them.
  void copyTo(char* out, size_t count) {
    if (count + kStep <= static_cast<size_t>(end_ - next_)) {
      copyInSteps(out, next_, count);
      next_ += count;
      return;
    }
    stream(count, [&out](const char* bytes, size_t taken) {
      std::memcpy(out, bytes, taken);
      out += taken;
    });
  }

  // Passes the next `count` bytes to `sink`, in the pieces the blocks hold.
  template <typename Sink>
  void stream(size_t count, Sink sink) {
    while (count > 0) {
      if (next_ == end_) {
        nextBlock();
      }
      const size_t taken = std::min(count, static_cast<size_t>(end_ - next_));
      sink(next_, taken);
      next_ += taken;
      count -= taken;
    }
  }

 private:
  // The next `count` bytes, which lie in one block.
  const char* take(size_t count) {
    if (next_ == end_) {
      nextBlock();
    }
    const char* bytes = next_;
    next_ += count;
    return bytes;
  }

  void nextBlock() {
    const size_t size = std::min(left_, CommandLog::kBlockSize);
    const auto& block = blocks_[block_++];
    if (block.raw) {
      next_ = block.raw.get();
    } else {
      // Only full blocks are compressed, and they unpack whole.
      unpackBlock(state_, block.packed.get(), block.packedSize, scratch_);
      next_ = scratch_;
    }
    end_ = next_ + size;
    left_ -= size;
  }

  const Blocks& blocks_;
  size_t left_;  // stored bytes in the blocks not yet begun
  char* scratch_;
  ZSTD_DCtx* state_;
  size_t block_ = 0;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
};

// The number of no reference line, after a rollback of one line used it up.
constexpr uint64_t kNoReference = UINT64_MAX;

// The code that begins each entry. A line stored as text: the length of the
// prefix it shares with the reference times kCodeStep, plus kNewReference
// when it becomes the reference. A line stored by reference to cells:
// kByCells, then its shape (see referToCells), or kSameShape when its shape
// is the one of the line stored so before it.
constexpr size_t kCodeStep = 4;
constexpr size_t kNewReference = 1;
constexpr size_t kByCells = 2;
constexpr size_t kSameShape = kByCells + kCodeStep;

// Makes room in `list` for `count` more items, growing it by half at least,
// so that the pushes after it do not allocate. Out of memory: throws
// std::bad_alloc, and `list` is as it was.
template <typename List>
void makeRoom(List& list, size_t count) {
  if (list.capacity() - list.size() < count) {
    list.reserve(std::max(list.size() + count, list.capacity() + list.capacity() / 2));
  }
}

// Writes `value` at `out` as appendLength stores a length, in at most
// kMostVarint bytes; returns the end of what it wrote.
constexpr size_t kMostVarint = 10;
char* putVarint(char* out, size_t value) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7f) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

}  // namespace

void CommandLog::append(std::string_view line) {
  settle();
  const size_t shared = sharedPrefix(reference_, line);
  // A line that shares under a quarter of its bytes with the reference
  // becomes the reference for the lines after it, if it is not too long.
  const bool newReference = becomesReference(line, shared);
  // What may allocate comes before any change that counts: the new
  // reference is built apart, and stored bytes past the old end are undone.
  if (newReference) {
    nextReference_.assign(line);
  }
  if (fitsInBlock(line)) {
    // The common case: the entry fits in the block at the end.
    writeText(line, shared, newReference);
    size_ += line.size() + 1;
    return;
  }
  const Mark before = mark();
  try {
    appendLength(shared * kCodeStep + (newReference ? kNewReference : 0));
    appendLength(line.size() - shared);
    appendBytes(line.data() + shared, line.size() - shared);
    packFullBlocks();
  } catch (...) {
    truncate(before.stored_);
    throw;
  }
  if (newReference) {
    adoptNextReference();
  }
  size_ += line.size() + 1;
}

bool CommandLog::fitsInBlock(std::string_view line) const {
  const size_t used = stored_ % kBlockSize;
  return used != 0 && kBlockSize - used > 2 * kMostVarint + line.size();
}

void CommandLog::writeText(std::string_view line, size_t shared, bool newReference) noexcept {
  char* const start = blocks_.back().raw.get() + stored_ % kBlockSize;
  char* at = putVarint(start, shared * kCodeStep + (newReference ? kNewReference : 0));
  at = putVarint(at, line.size() - shared);
  std::memcpy(at, line.data() + shared, line.size() - shared);
  stored_ += static_cast<size_t>(at - start) + line.size() - shared;
  if (newReference) {
    adoptNextReference();
  }
}

void CommandLog::adoptNextReference() noexcept {
  previousReference_.swap(reference_);
  previousReferenceId_ = referenceId_;
  reference_.swap(nextReference_);
  referenceId_ = ++lastReferenceId_;
}

void CommandLog::appendPending(std::string_view line) {
  settle();
  if (!fitsInBlock(line)) {
    // No block at the end, or no room left in it: stored at once, as
    // writing it later could need a block.
    append(line);
    return;
  }
  // The line may become the reference when it is stored: its buffer is
  // made ready now, so that storing it allocates nothing.
  if (line.size() <= kMaxReference && nextReference_.capacity() < line.size()) {
    nextReference_.reserve(line.size());
  }
  pending_ = line;
  hasPending_ = true;
  size_ += line.size() + 1;
}

void CommandLog::storePending() noexcept {
  hasPending_ = false;
  const std::string_view line = pending_;
  const size_t shared = sharedPrefix(reference_, line);
  const bool newReference = becomesReference(line, shared);
  if (newReference) {
    // Within the capacity that appendPending made: no allocation.
    nextReference_.assign(line);
  }
  writeText(line, shared, newReference);
}

CommandLog::Mark CommandLog::mark() const noexcept {
  assert(!hasPending_);
  Mark at;
  at.stored_ = stored_;
  at.size_ = size_;
  at.reference_ = referenceId_;
  at.runs_ = runs_.size();
  at.extensions_ = extensions_.size();
  at.lastExtensionLines_ = extensions_.empty() ? 0 : extensions_.back().lines;
  at.shape_ = shapeId_;
  return at;
}

void CommandLog::rollback(const Mark& at) noexcept {
  // No mark is taken while a line waits: the line is after every mark.
  hasPending_ = false;
  truncate(at.stored_);
  size_ = at.size_;
  restoreRuns(at);
  if (at.shape_ != shapeId_) {
    // The next line stored by reference keeps its shape whole.
    shape_.clear();
    shapeId_ = ++lastShapeId_;
  }
  restoreReference(at);
}

void CommandLog::restoreRuns(const Mark& at) noexcept {
  while (extensions_.size() > at.extensions_) {
    runs_[extensions_.back().run].rows -= extensions_.back().lines;
    fitSnapshots(extensions_.back().run);
    extensions_.pop_back();
  }
  if (!extensions_.empty() && extensions_.back().lines > at.lastExtensionLines_) {
    Extension& last = extensions_.back();
    runs_[last.run].rows -= last.lines - at.lastExtensionLines_;
    last.lines = at.lastExtensionLines_;
    fitSnapshots(last.run);
  }
  while (runs_.size() > at.runs_) {
    const Run& run = runs_.back();
    const void* first = run.columns.front().cellsOf();
    if (run.previousRun == kNoRun) {
      latestRun_.erase(first);
    } else {
      latestRun_.find(first)->second = run.previousRun;
    }
    runs_.pop_back();
  }
}

void CommandLog::fitSnapshots(size_t index) noexcept {
  Run& run = runs_[index];
  for (size_t k = 0; k < run.columns.size(); ++k) {
    run.columns[k].resize(run.firstRows[k] + run.rows);
  }
}

void CommandLog::restoreReference(const Mark& at) noexcept {
  if (at.reference_ == referenceId_) {
    return;
  }
  if (at.reference_ == previousReferenceId_) {
    reference_.swap(previousReference_);
    referenceId_ = previousReferenceId_;
  } else {
    // The lines stored from here on share nothing until one of them becomes
    // the reference, which the reader then takes up as well.
    reference_.clear();
    referenceId_ = ++lastReferenceId_;
  }
  previousReferenceId_ = kNoReference;
}

size_t CommandLog::heldSize() const {
  size_t held = spare_ ? kBlockSize : 0;
  for (const Block& block : blocks_) {
    held += block.raw ? kBlockSize : block.packedSize;
  }
  return held;
}

CommandLog::CommandLog() = default;

CommandLog::~CommandLog() = default;

void CommandLog::referToCells(const Mark& before, std::string_view line,
                              std::span<const std::string_view> values,
                              std::span<const Attribute> columns) {
  // The line waits to be stored (appendPending), or is the one entry since
  // `before`, begun inside a block and ended before that block's end: either
  // way the block is raw, and the entry by reference is written there
  // without any allocation.
  const bool waiting =
      hasPending_ && pending_.data() == line.data() && pending_.size() == line.size();
  if (hasPending_ && !waiting) {
    return;
  }
  if (waiting && extendRun(line, values, columns)) {
    return;
  }
  const size_t room = kBlockSize - before.stored_ % kBlockSize;
  if (size_ != before.size_ + line.size() + 1 || room == kBlockSize ||
      stored_ - before.stored_ >= room || values.empty() || values.size() != columns.size()) {
    return;
  }
  // The values lie in the line, in order, and each is the last cell of its
  // column.
  const auto address = [](const char* p) { return reinterpret_cast<uintptr_t>(p); };
  uintptr_t next = address(line.data());
  const uintptr_t end = next + line.size();
  for (size_t k = 0; k < values.size(); ++k) {
    const uintptr_t start = address(values[k].data());
    if (start < next || start > end || values[k].size() > end - start) {
      return;
    }
    next = start + values[k].size();
    if (columns[k].getSize() == 0 || !sameBytes(CellSnapshot::lastCellOf(columns[k]), values[k])) {
      return;
    }
  }
  // The line follows on from the latest run of its first column when every
  // column's last cell is the next row of that run.
  // The run that the line before went into is its table's latest run, and
  // most often this line's too.
  const void* first = CellSnapshot::cellsOf(columns.front());
  size_t latest = kNoRun;
  if (!extensions_.empty() && runs_[extensions_.back().run].columns.front().cellsOf() == first) {
    latest = extensions_.back().run;
  } else if (const auto found = latestRun_.find(first); found != latestRun_.end()) {
    latest = found->second;
  }
  const bool follows = latest != kNoRun && followsOn(latest, columns);
  const size_t runIndex = follows ? latest : runs_.size();
  // Most lines have the shape of the line before them, which is then
  // compared in place, not built.
  const bool sameShape = hasShape(runIndex, line, values);
  // What may allocate comes first; the log changes only once all is ready.
  Run started;
  if (!follows) {
    // Snapshots of no cell yet: they read the run's rows once it is stored.
    started.columns.reserve(columns.size());
    started.firstRows.reserve(columns.size());
    for (const Attribute& column : columns) {
      started.columns.emplace_back(column, 0);
      started.firstRows.push_back(static_cast<size_t>(column.getSize()) - 1);
    }
    started.previousRun = latest;
    makeRoom(runs_, 1);
  }
  if (extensions_.empty() || extensions_.back().run != runIndex) {
    makeRoom(extensions_, 1);
  }
  if (!sameShape) {
    size_t valueBytes = 0;
    for (const std::string_view value : values) {
      valueBytes += value.size();
    }
    nextShapePieces_.clear();
    nextShapePieces_.reserve(values.size() + 1);
    // Built in place: room for the longest lengths, cut to what was written.
    nextShape_.resize(kMostVarint * (values.size() + 3) + line.size() - valueBytes);
    char* out = putVarint(nextShape_.data(), runIndex);
    out = putVarint(out, values.size());
    const char* piece = line.data();
    for (const std::string_view value : values) {
      nextShapePieces_.push_back(static_cast<size_t>(value.data() - piece));
      out = putVarint(out, nextShapePieces_.back());
      piece = value.data() + value.size();
    }
    nextShapePieces_.push_back(static_cast<size_t>(line.data() + line.size() - piece));
    out = putVarint(out, nextShapePieces_.back());
    nextShapeBytesAt_ = static_cast<size_t>(out - nextShape_.data());
    piece = line.data();
    for (const std::string_view value : values) {
      const auto count = static_cast<size_t>(value.data() - piece);
      std::memcpy(out, piece, count);
      out += count;
      piece = value.data() + value.size();
    }
    const auto rest = static_cast<size_t>(line.data() + line.size() - piece);
    std::memcpy(out, piece, rest);
    out += rest;
    nextShape_.resize(static_cast<size_t>(out - nextShape_.data()));
  }
  const size_t entry = sameShape ? 1 : 1 + nextShape_.size();
  if (entry >= room) {
    return;
  }
  if (!follows) {
    // The one step that may fail, and before it nothing has changed.
    latestRun_[started.columns.front().cellsOf()] = runIndex;
  }
  // Nothing below allocates: the text entry, written or waiting, gives way
  // to the reference.
  if (waiting) {
    hasPending_ = false;
  } else {
    truncate(before.stored_);
    restoreReference(before);
  }
  char* at = blocks_.back().raw.get() + before.stored_ % kBlockSize;
  *at++ = static_cast<char>(sameShape ? kSameShape : kByCells);
  if (!sameShape) {
    std::memcpy(at, nextShape_.data(), nextShape_.size());
    shape_.swap(nextShape_);
    shapePieces_.swap(nextShapePieces_);
    shapeBytesAt_ = nextShapeBytesAt_;
    shapeRun_ = runIndex;
    shapeId_ = ++lastShapeId_;
  }
  stored_ = before.stored_ + entry;
  if (!follows) {
    runs_.push_back(std::move(started));
  }
  ++runs_[runIndex].rows;
  fitSnapshots(runIndex);
  if (extensions_.empty() || extensions_.back().run != runIndex) {
    extensions_.push_back({runIndex, 0});
  }
  ++extensions_.back().lines;
}

bool CommandLog::extendRun(std::string_view line, std::span<const std::string_view> values,
                           std::span<const Attribute> columns) {
  // The line waits in a raw block with room past its end (appendPending),
  // and the line before went into the run whose shape the log holds.
  if (extensions_.empty() || extensions_.back().run != shapeRun_ || values.empty() ||
      values.size() != columns.size() || values.size() + 1 != shapePieces_.size() ||
      kBlockSize - stored_ % kBlockSize <= 1) {
    return false;
  }
  Run& run = runs_[shapeRun_];
  if (run.columns.size() != columns.size()) {
    return false;
  }
  // One pass over the values: each lies in the line after the one before,
  // the bytes between them are the shape's, and each is the next row of the
  // run's column.
  const auto address = [](const char* p) { return reinterpret_cast<uintptr_t>(p); };
  const char* piece = line.data();
  const char* shaped = shape_.data() + shapeBytesAt_;
  const uintptr_t end = address(line.data()) + line.size();
  for (size_t k = 0; k < values.size(); ++k) {
    const std::string_view value = values[k];
    const uintptr_t start = address(value.data());
    if (start < address(piece) || start > end || value.size() > end - start) {
      return false;
    }
    const auto count = static_cast<size_t>(start - address(piece));
    if (count != shapePieces_[k] || !sameBytes({piece, count}, {shaped, count})) {
      return false;
    }
    const Attribute& column = columns[k];
    if (!run.columns[k].readsCellsOf(column) ||
        static_cast<size_t>(column.getSize()) - 1 != run.firstRows[k] + run.rows ||
        !sameBytes(CellSnapshot::lastCellOf(column), value)) {
      return false;
    }
    shaped += count;
    piece = value.data() + value.size();
  }
  const auto rest = static_cast<size_t>(end - address(piece));
  if (rest != shapePieces_.back() || !sameBytes({piece, rest}, {shaped, rest})) {
    return false;
  }
  hasPending_ = false;
  blocks_.back().raw.get()[stored_ % kBlockSize] = static_cast<char>(kSameShape);
  ++stored_;
  ++run.rows;
  // fitSnapshots, in line: the path of most INSERT lines.
  for (size_t k = 0; k < run.columns.size(); ++k) {
    run.columns[k].resize(run.firstRows[k] + run.rows);
  }
  ++extensions_.back().lines;
  return true;
}

bool CommandLog::followsOn(size_t run, std::span<const Attribute> columns) const {
  const Run& on = runs_[run];
  if (on.columns.size() != columns.size()) {
    return false;
  }
  for (size_t k = 0; k < columns.size(); ++k) {
    if (!on.columns[k].readsCellsOf(columns[k]) ||
        static_cast<size_t>(columns[k].getSize()) - 1 != on.firstRows[k] + on.rows) {
      return false;
    }
  }
  return true;
}

bool CommandLog::hasShape(size_t run, std::string_view line,
                          std::span<const std::string_view> values) const {
  if (shape_.empty() || run != shapeRun_ || values.size() + 1 != shapePieces_.size()) {
    return false;
  }
  const char* shaped = shape_.data() + shapeBytesAt_;
  const char* piece = line.data();
  for (size_t k = 0; k <= values.size(); ++k) {
    const char* const pieceEnd = k < values.size() ? values[k].data() : line.data() + line.size();
    const auto count = static_cast<size_t>(pieceEnd - piece);
    if (count != shapePieces_[k] || !sameBytes({piece, count}, {shaped, count})) {
      return false;
    }
    shaped += count;
    if (k < values.size()) {
      piece = values[k].data() + values[k].size();
    }
  }
  return true;
}

void CommandLog::truncate(size_t stored) noexcept {
  const size_t keep = (stored + kBlockSize - 1) / kBlockSize;
  while (blocks_.size() > keep) {
    if (blocks_.back().raw && !spare_) {
      spare_ = std::move(blocks_.back().raw);
    }
    blocks_.pop_back();
  }
  packedBlocks_ = std::min(packedBlocks_, keep);
  if (stored % kBlockSize != 0 && packedBlocks_ == keep) {
    // The end falls in a compressed block, which becomes raw again in the
    // spare buffer: a block was raw before it was compressed, and its
    // buffer, or the one of a block after it, was kept.
    Block& block = blocks_.back();
    block.raw = std::move(spare_);
    // The decompressor was made with the first compressed block.
    unpackBlock(unpacker_.get(), block.packed.get(), block.packedSize, block.raw.get());
    block.packed.reset();
    block.packedSize = 0;
    --packedBlocks_;
  }
  stored_ = stored;
}

void CommandLog::packFullBlocks() {
  const size_t full = stored_ / kBlockSize;
  if (packedBlocks_ == full) {
    return;
  }
  if (!unpacker_) {
    // Held apart until all three are made, so that a failure keeps none.
    std::unique_ptr<char[]> scratch(new char[kPackBound]);
    std::unique_ptr<ZSTD_CCtx, PackerFree> packer(ZSTD_createCCtx());
    if (!packer) {
      throw std::bad_alloc();
    }
    std::unique_ptr<ZSTD_DCtx, UnpackerFree> unpacker = newUnpacker();
    packScratch_ = std::move(scratch);
    packer_ = std::move(packer);
    unpacker_ = std::move(unpacker);
  }
  ZSTD_CCtx* const pack = packer_.get();
  while (packedBlocks_ < full) {
    Block& block = blocks_[packedBlocks_];
    // Into a buffer of the bound it fails only when the compressor cannot
    // get the memory for its tables.
    const size_t packedSize = ZSTD_compressCCtx(pack, packScratch_.get(), kPackBound,
                                                block.raw.get(), kBlockSize, kPackLevel);
    if (ZSTD_isError(packedSize) != 0) {
      throw std::bad_alloc();
    }
    block.packed.reset(new char[packedSize]);
    std::memcpy(block.packed.get(), packScratch_.get(), packedSize);
    block.packedSize = packedSize;
    if (!spare_) {
      spare_ = std::move(block.raw);
    }
    block.raw.reset();
    ++packedBlocks_;
  }
}

void CommandLog::appendLength(size_t length) {
  char bytes[kMostVarint];
  appendBytes(bytes, static_cast<size_t>(putVarint(bytes, length) - bytes));
}

void CommandLog::appendBytes(const char* bytes, size_t count) {
  while (count > 0) {
    const size_t used = stored_ % kBlockSize;
    if (used == 0 && stored_ / kBlockSize == blocks_.size()) {
      // The full blocks give up their buffer first, so that one raw block
      // serves the whole log. The new block is listed before it gets its
      // buffer, so that a list that cannot grow loses no buffer.
      packFullBlocks();
      blocks_.emplace_back();
      if (spare_) {
        blocks_.back().raw = std::move(spare_);
      } else {
        blocks_.back().raw.reset(allocateBlock(kBlockSize, /*hugePages=*/false));
      }
    }
    const size_t taken = std::min(count, kBlockSize - used);
    std::memcpy(blocks_.back().raw.get() + used, bytes, taken);
    stored_ += taken;
    bytes += taken;
    count -= taken;
  }
}

bool CommandLog::writeTo(std::ostream& out) const {
  // Lines are rebuilt one after another in a buffer small enough to stay in
  // the processor's cache, which goes out whenever the next line would not
  // fit; a line longer than the buffer streams from the blocks. Each prefix
  // comes from the reference, kept apart: it was written long before, so
  // reading it back does not wait on the stores just made. Past their
  // contents both arrays have room for the copies' overrun. A line stored
  // by reference to cells is rebuilt from its shape, kept apart as well,
  // and the cells of the next row of its run.
  // Not zeroed: only what is written into them is read.
  const auto scratch = std::make_unique_for_overwrite<char[]>(kBlockSize);
  // A decompressor of its own, so that writing changes nothing of the log's.
  const std::unique_ptr<ZSTD_DCtx, UnpackerFree> unpacker = newUnpacker();
  BlockReader reader(blocks_, stored_, scratch.get(), unpacker.get());
  const auto reference = std::make_unique_for_overwrite<char[]>(kMaxReference + kStep);
  constexpr size_t kBufferSize = (size_t{1} << 18) + kStep;
  const auto buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
  // The shape of the last line stored by reference: its run, the lengths of
  // its pieces, their bytes; and the rows of each run written so far.
  size_t run = 0;
  std::vector<size_t> pieces;
  size_t shapeBytes = 0;
  const auto shape = std::make_unique_for_overwrite<char[]>(kBlockSize + kStep);
  std::vector<std::string_view> cells;
  std::vector<size_t> rowsWritten(runs_.size());
  size_t fill = 0;
  const auto flush = [&] {
    out.write(buffer.get(), static_cast<std::streamsize>(fill));
    fill = 0;
  };
  while (!reader.done()) {
    const size_t code = reader.length();
    if ((code & kByCells) != 0) {
      if (code != kSameShape) {
        run = std::min(reader.length(), runs_.size() - 1);
        pieces.resize(reader.length() + 1);
        shapeBytes = 0;
        for (size_t& piece : pieces) {
          piece = reader.length();
          shapeBytes += piece;
        }
        reader.copyTo(shape.get(), shapeBytes);
      }
      const Run& source = runs_[run];
      const size_t row = rowsWritten[run]++;
      // Every line stored by reference has a value for each column of its
      // run, and its snapshots read the cells.
      assert(pieces.size() == source.columns.size() + 1);
      cells.resize(source.columns.size());
      size_t length = shapeBytes;
      for (size_t k = 0; k < cells.size(); ++k) {
        cells[k] = source.columns[k][source.firstRows[k] + row];
        length += cells[k].size();
      }
      if (fill + length + 1 + kStep > kBufferSize) {
        flush();
      }
      const char* piece = shape.get();
      if (length + 1 + kStep <= kBufferSize) {
        // The pieces are copied in steps, from the shape's room past its
        // bytes into the buffer's; the cells, read in place, exactly.
        char* line = buffer.get() + fill;
        for (size_t k = 0; k < cells.size(); ++k) {
          copyInSteps(line, piece, pieces[k]);
          line += pieces[k];
          piece += pieces[k];
          std::memcpy(line, cells[k].data(), cells[k].size());
          line += cells[k].size();
        }
        copyInSteps(line, piece, pieces.back());
        line += pieces.back();
        *line++ = '\n';
        fill = static_cast<size_t>(line - buffer.get());
        continue;
      }
      for (size_t k = 0; k < cells.size(); ++k) {
        out.write(piece, static_cast<std::streamsize>(pieces[k]));
        piece += pieces[k];
        out.write(cells[k].data(), static_cast<std::streamsize>(cells[k].size()));
      }
      out.write(piece, static_cast<std::streamsize>(pieces.back()));
      out.put('\n');
      continue;
    }
    const size_t shared = code / kCodeStep;
    const size_t length = shared + reader.length();
    if (fill + length + 1 + kStep > kBufferSize) {
      flush();
      if (length + 1 + kStep > kBufferSize) {
        // Longer than any reference: it shares at most a reference's bytes.
        out.write(reference.get(), static_cast<std::streamsize>(shared));
        reader.stream(length - shared, [&out](const char* bytes, size_t taken) {
          out.write(bytes, static_cast<std::streamsize>(taken));
        });
        out.put('\n');
        continue;
      }
    }
    char* line = buffer.get() + fill;
    copyInSteps(line, reference.get(), shared);
    reader.copyTo(line + shared, length - shared);
    line[length] = '\n';
    if ((code & kNewReference) != 0 && length <= kMaxReference) {
      std::memcpy(reference.get(), line, length);
    }
    fill += length + 1;
  }
  flush();
  return out.good();
}

bool CommandLog::writeFile(const std::string& fileName) const {
  // No file name holds a NUL byte: opening one would write the file named by
  // the bytes before it instead.
  if (fileName.find('\0') != std::string::npos) {
    return false;
  }
  return replaceFile(fileName, [this](std::ostream& out) { return writeTo(out); });
}

}  // namespace internal
}  // namespace v2
}  // namespace dbshell
