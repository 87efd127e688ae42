// Solid blocks decoded on worker threads ahead of the entries that need them. The installing
// thread reads every stored byte itself (workers never touch a file) and hands a block's
// stream over with submit; the entry that needs the block takes its data, waiting for it when
// a worker is still at it, or decoding it there and then when no worker has begun it.
//
// Memory: the streams handed over and the data decoded from them, until taken, stay within
// the budget, except that one block of any size is always let in when nothing else is held:
// at most budget + one largest block and its stream, plus the taker's own block.
//
// Hashes: the SHA-256 of an entry that lies whole in a block may be asked for (wantHash). The
// worker that decoded the block then hashes those bytes of its data, the very buffer the taker
// writes them from (it is never changed once decoded, and shared until both let it go), while
// the taker is writing the entries before; so an installation checks its files off the
// writing thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "package/archive_format.h"
#include "util/sha256.h"
#include "util/threads.h"

namespace tw {

struct DecodedBlock {
  SolidBlockHeader header;
  std::shared_ptr<std::vector<unsigned char>> data;  // never null once taken
  std::string problem;  // why the block is damaged; empty when sound
  uint64_t decode = 0;  // which decode on a worker gave data; 0: the taker's own
};

class BlockWorkers {
 public:
  BlockWorkers(unsigned workers, uint64_t budget);
  // Stops every worker within a step of its decode and joins them.
  ~BlockWorkers();
  BlockWorkers(const BlockWorkers&) = delete;
  BlockWorkers& operator=(const BlockWorkers&) = delete;

  // Whether a block of these many bytes (data and stream) may be handed over now.
  bool room(uint64_t bytes) const;
  // Whether the block at key was handed over and not yet taken or dropped.
  bool has(const std::string& key) const;
  // Whether the block at key is the one taken last (its taker keeps it).
  bool takenLast(const std::string& key) const;
  // Hands over the block at key (a place in a volume): its header, checked, and its stream.
  // need is the position, in the caller's order, of the last entry known to need it.
  void submit(const std::string& key, const SolidBlockHeader& h, std::vector<unsigned char> stream, size_t need);
  // The block is needed up to position need as well.
  void neededBy(const std::string& key, size_t need);
  // Drops the blocks that nothing from position `from` on needs.
  void dropBefore(size_t from);
  // The block at key, decoded (or found damaged); false when it was not handed over, or its
  // decode ran out of memory (the caller then decodes it itself).
  bool take(const std::string& key, DecodedBlock& out);

  // The SHA-256 of the bytes [skip, skip + size) of the block at key is wanted (an entry that
  // lies whole in it); the worker that decodes the block computes it after.
  void wantHash(const std::string& key, uint64_t skip, uint64_t size);
  // The hash wanted, as the state after those bytes of the data of the given decode (the
  // taken block's); false when no worker computed it from that data (the taker decoded the
  // block, it is damaged, or it was asked for late): the caller hashes them itself. Waits
  // while a worker that decoded the block may still come to it. Once only.
  bool takeHash(const std::string& key, uint64_t decode, uint64_t skip, uint64_t size, Sha256& out);

  unsigned workers() const { return workers_; }
  // The most bytes held at once so far.
  uint64_t peakBytes() const;

 private:
  enum class State { Queued, Decoding, Ready };
  struct Slot {
    std::string key;
    State state = State::Queued;
    SolidBlockHeader header;
    std::vector<unsigned char> stream;
    std::shared_ptr<std::vector<unsigned char>> data;
    std::string problem;
    bool noMemory = false;
    size_t need = 0;
    uint64_t bytes = 0;  // counted against the budget
    uint64_t decode = 0;  // set when a worker decoded it
  };
  enum class Part { Wanted, Hashing, Done };
  struct Hash {
    Part state = Part::Wanted;
    Sha256 sha;
    uint64_t decode = 0;  // of the data it was computed from
  };
  struct BlockHashes {
    std::map<std::pair<uint64_t, uint64_t>, Hash> parts;  // by (skip, size): the block's order
    int passes = 0;  // workers hashing the block's parts now
  };
  static int stopAsked(void* self);
  void hashParts(const std::string& key, uint64_t decode, const std::shared_ptr<std::vector<unsigned char>>& data);
  void work();
  void decode(Slot& slot);
  // Under the lock:
  Slot* find(const std::string& key) const;
  Slot* next() const;
  void erase(Slot* slot);

  const unsigned workers_;
  const uint64_t budget_;
  mutable Mutex mutex_;
  Condition changed_;
  std::atomic<bool> stop_{false};
  std::vector<std::unique_ptr<Slot>> slots_;  // in the order handed over; few at a time
  std::vector<Thread> threads_;
  std::map<std::string, BlockHashes> hashes_;  // by block key
  uint64_t decodes_ = 0;  // the decodes done on workers so far
  std::string takenLast_;
  uint64_t held_ = 0;
  uint64_t peak_ = 0;
};

}  // namespace tw
