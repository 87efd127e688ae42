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

bool BlockWorkers::room(uint64_t bytes) const {
  Lock lock(mutex_);
  return held_ == 0 || held_ + bytes <= budget_;
}

bool BlockWorkers::has(const std::string& key) const {
  Lock lock(mutex_);
  return slots_.count(key) != 0;
}

bool BlockWorkers::takenLast(const std::string& key) const {
  Lock lock(mutex_);
  return key == takenLast_;
}

void BlockWorkers::submit(const std::string& key, const SolidBlockHeader& h, std::vector<unsigned char> stream,
                          size_t need) {
  auto slot = std::make_shared<Slot>();
  slot->key = key;
  slot->header = h;
  slot->stream = std::move(stream);
  slot->need = need;
  slot->bytes = uint64_t{h.uncompressedSize} + h.storedLength;
  Lock lock(mutex_);
  if (slots_.count(key)) return;
  slots_[key] = slot;
  queue_.push_back(slot);
  held_ += slot->bytes;
  if (held_ > peak_) peak_ = held_;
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
  auto it = slots_.find(key);
  if (it != slots_.end() && it->second->need < need) it->second->need = need;
}

void BlockWorkers::dropBefore(size_t from) {
  Lock lock(mutex_);
  for (auto it = slots_.begin(); it != slots_.end();) {
    Slot& s = *it->second;
    // One a worker is at goes once it is done, at a later call.
    if (s.need < from && s.state != State::Decoding) {
      if (s.state == State::Queued) {
        for (auto q = queue_.begin(); q != queue_.end(); ++q) {
          if (q->get() == &s) {
            queue_.erase(q);
            break;
          }
        }
      }
      release(s);
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
}

void BlockWorkers::release(Slot& slot) {
  held_ -= slot.bytes;
  slot.bytes = 0;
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

void BlockWorkers::work() {
  for (;;) {
    std::shared_ptr<Slot> slot;
    {
      Lock lock(mutex_);
      while (!stop_ && queue_.empty()) changed_.wait(mutex_);
      if (stop_) return;
      slot = queue_.front();
      queue_.pop_front();
      slot->state = State::Decoding;
    }
    decode(*slot);
    Lock lock(mutex_);
    // The stream is gone: only the data counts now.
    const uint64_t dataBytes = slot->data.size();
    if (slot->bytes) {
      held_ -= slot->bytes - dataBytes;
      slot->bytes = dataBytes;
    }
    slot->state = State::Ready;
    changed_.notifyAll();
  }
}

bool BlockWorkers::take(const std::string& key, DecodedBlock& out) {
  std::shared_ptr<Slot> slot;
  bool mine = false;
  {
    Lock lock(mutex_);
    auto it = slots_.find(key);
    if (it == slots_.end()) return false;
    slot = it->second;
    if (slot->state == State::Queued) {
      // No worker has begun it: sooner here than after the blocks before it in the queue.
      for (auto q = queue_.begin(); q != queue_.end(); ++q) {
        if (*q == slot) {
          queue_.erase(q);
          break;
        }
      }
      slot->state = State::Decoding;
      mine = true;
    } else {
      while (slot->state != State::Ready) changed_.wait(mutex_);
    }
  }
  if (mine) decode(*slot);
  Lock lock(mutex_);
  slots_.erase(key);
  release(*slot);
  takenLast_ = slot->noMemory ? std::string() : key;
  if (slot->noMemory) return false;
  out.header = slot->header;
  out.data.swap(slot->data);
  out.problem = std::move(slot->problem);
  return true;
}

uint64_t BlockWorkers::peakBytes() const {
  Lock lock(mutex_);
  return peak_;
}

}  // namespace tw
