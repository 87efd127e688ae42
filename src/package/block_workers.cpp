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
    slot.data = std::make_shared<std::vector<unsigned char>>();
    BlockDecode d = decodeSolidBlock(slot.header, slot.stream.data(), slot.stream.size(), *slot.data, slot.problem,
                                     stopAsked, this);
    if (d == BlockDecode::Stopped) slot.data->clear();
  } catch (const std::bad_alloc&) {
    slot.noMemory = true;
    slot.data.reset();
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
    std::shared_ptr<std::vector<unsigned char>> data;
    std::string key;
    uint64_t decoded = 0;
    {
      Lock lock(mutex_);
      // The stream is gone: only the data counts now.
      const uint64_t size = slot->data ? slot->data->size() : 0;
      held_ -= slot->bytes - size;
      slot->bytes = size;
      slot->state = State::Ready;
      slot->decode = ++decodes_;
      // The pass is begun under the lock that makes the block ready, so a taker that finds
      // a part wanted knows whether a worker will come to it.
      auto h = hashes_.find(slot->key);
      if (h != hashes_.end() && slot->data && slot->problem.empty() && !stop_) {
        ++h->second.passes;
        data = slot->data;
        key = slot->key;
        decoded = slot->decode;
      }
      changed_.notifyAll();
    }
    if (data) hashParts(key, decoded, data);
  }
}

void BlockWorkers::hashParts(const std::string& key, uint64_t decode,
                             const std::shared_ptr<std::vector<unsigned char>>& data) {
  std::pair<uint64_t, uint64_t> from{0, 0};
  for (;;) {
    Hash* part = nullptr;
    std::pair<uint64_t, uint64_t> at;
    {
      Lock lock(mutex_);
      BlockHashes& h = hashes_[key];
      // Nobody else holds the data any more: the taker has gone past the block.
      if (!stop_ && data.use_count() > 1) {
        for (auto it = h.parts.lower_bound(from); it != h.parts.end(); ++it) {
          if (it->second.state == Part::Wanted && it->first.first + it->first.second <= data->size()) {
            it->second.state = Part::Hashing;
            part = &it->second;
            at = it->first;
            break;
          }
        }
      }
      if (!part) {
        --h.passes;
        if (h.passes == 0 && h.parts.empty()) hashes_.erase(key);
        changed_.notifyAll();
        return;
      }
    }
    Sha256 sha;
    sha.update(data->data() + at.first, static_cast<size_t>(at.second));
    Lock lock(mutex_);
    part->sha = sha;
    part->decode = decode;
    part->state = Part::Done;
    changed_.notifyAll();
    from = {at.first, at.second + 1};
  }
}

void BlockWorkers::wantHash(const std::string& key, uint64_t skip, uint64_t size) {
  Lock lock(mutex_);
  hashes_[key].parts.emplace(std::make_pair(skip, size), Hash());
}

bool BlockWorkers::takeHash(const std::string& key, uint64_t decode, uint64_t skip, uint64_t size, Sha256& out) {
  Lock lock(mutex_);
  auto h = hashes_.find(key);
  if (h == hashes_.end()) return false;
  auto part = h->second.parts.find({skip, size});
  if (part == h->second.parts.end()) return false;
  while (part->second.state == Part::Hashing || (part->second.state == Part::Wanted && h->second.passes > 0))
    changed_.wait(mutex_);
  // Only a hash of the very data the caller writes from: not one of another decode of the block.
  const bool done = part->second.state == Part::Done && decode != 0 && part->second.decode == decode;
  if (done) out = part->second.sha;
  h->second.parts.erase(part);
  if (h->second.parts.empty() && h->second.passes == 0) hashes_.erase(h);
  return done;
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
    out.data = slot->data ? std::move(slot->data) : std::make_shared<std::vector<unsigned char>>();
    out.problem = std::move(slot->problem);
    out.decode = slot->decode;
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
