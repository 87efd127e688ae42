#include "package/block_workers.h"

#include <new>

#include "package/solid_block.h"

namespace tw {

BlockWorkers::BlockWorkers(unsigned workers, uint64_t budget) : workers_(workers), budget_(budget) {}

BlockWorkers::~BlockWorkers() {
  {
    Lock lock(mutex_);
    stop_ = true;
    changed_.notifyAll();
  }
  for (Thread& t : threads_) t.join();
}

int BlockWorkers::stopAsked(void* self) { return static_cast<BlockWorkers*>(self)->stop_.load() ? 1 : 0; }

BlockWorkers::Slot* BlockWorkers::find(const std::string& key) const {
  for (const std::unique_ptr<Slot>& s : slots_) {
    if (s->key == key) return s.get();
  }
  return nullptr;
}

void BlockWorkers::erase(Slot* slot) {
  held_ -= slot->bytes;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].get() == slot) {
      slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

bool BlockWorkers::room(uint64_t bytes) const {
  Lock lock(mutex_);
  return held_ == 0 || held_ + bytes <= budget_;
}

bool BlockWorkers::has(const std::string& key) const {
  Lock lock(mutex_);
  return find(key) != nullptr;
}

bool BlockWorkers::takenLast(const std::string& key) const {
  Lock lock(mutex_);
  return key == takenLast_;
}

void BlockWorkers::submit(const std::string& key, const SolidBlockHeader& h, std::vector<unsigned char> stream,
                          size_t need) {
  std::unique_ptr<Slot> slot(new Slot);
  slot->key = key;
  slot->header = h;
  slot->stream = std::move(stream);
  slot->need = need;
  slot->bytes = uint64_t{h.uncompressedSize} + h.storedLength;
  Lock lock(mutex_);
  if (find(key)) return;
  held_ += slot->bytes;
  if (held_ > peak_) peak_ = held_;
  slots_.push_back(std::move(slot));
  // Workers start as blocks come, up to their number; one that cannot start leaves its blocks
  // to the others, or to the taker.
  if (threads_.size() < workers_) {
    Thread t;
    if (t.start([this] { work(); })) threads_.push_back(std::move(t));
  }
  changed_.notifyAll();
}

void BlockWorkers::neededBy(const std::string& key, size_t need) {
  Lock lock(mutex_);
  Slot* s = find(key);
  if (s && s->need < need) s->need = need;
}

void BlockWorkers::dropBefore(size_t from) {
  Lock lock(mutex_);
  for (size_t i = slots_.size(); i-- > 0;) {
    Slot& s = *slots_[i];
    // One a worker is at goes once it is done, at a later call.
    if (s.need < from && s.state != State::Decoding) erase(&s);
  }
}

void BlockWorkers::decode(Slot& slot) {
  try {
    BlockDecode d =
        decodeSolidBlock(slot.header, slot.stream.data(), slot.stream.size(), slot.data, slot.problem, stopAsked, this);
    if (d == BlockDecode::Stopped) slot.data.clear();
  } catch (const std::bad_alloc&) {
    slot.noMemory = true;
    slot.data = std::vector<unsigned char>();
  }
  slot.stream = std::vector<unsigned char>();
}

// The first block no one has begun, in the order handed over.
BlockWorkers::Slot* BlockWorkers::next() const {
  for (const std::unique_ptr<Slot>& s : slots_) {
    if (s->state == State::Queued) return s.get();
  }
  return nullptr;
}

void BlockWorkers::work() {
  for (;;) {
    Slot* slot;
    {
      Lock lock(mutex_);
      while (!stop_ && !next()) changed_.wait(mutex_);
      if (stop_) return;
      slot = next();
      slot->state = State::Decoding;
    }
    decode(*slot);
    Lock lock(mutex_);
    // The stream is gone: only the data counts now.
    held_ -= slot->bytes - slot->data.size();
    slot->bytes = slot->data.size();
    slot->state = State::Ready;
    changed_.notifyAll();
  }
}

bool BlockWorkers::take(const std::string& key, DecodedBlock& out) {
  Slot* slot;
  bool mine = false;
  {
    Lock lock(mutex_);
    slot = find(key);
    if (!slot) return false;
    if (slot->state == State::Queued) {
      // No worker has begun it: sooner here than after the blocks before it.
      slot->state = State::Decoding;
      mine = true;
    } else {
      while (slot->state != State::Ready) changed_.wait(mutex_);
    }
  }
  if (mine) decode(*slot);
  Lock lock(mutex_);
  const bool noMemory = slot->noMemory;
  if (!noMemory) {
    out.header = slot->header;
    out.data.swap(slot->data);
    out.problem = std::move(slot->problem);
  }
  takenLast_ = noMemory ? std::string() : key;
  erase(slot);
  return !noMemory;
}

uint64_t BlockWorkers::peakBytes() const {
  Lock lock(mutex_);
  return peak_;
}

}  // namespace tw
