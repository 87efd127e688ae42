#include "build_chunk_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "build_chunk_compressor.h"
#include "package/archive_format.h"
#include "util/file_io.h"
#include "util/sha256.h"

namespace tw::twpack {

namespace {

enum class SlotKind { Begin, Chunk, End, Copy };
enum class SlotState { Free, Filled, Done };

struct Slot {
  SlotKind kind = SlotKind::Chunk;
  SlotState state = SlotState::Free;
  size_t input = 0;
  std::string piece;
  std::string chunk;
};

class Run {
 public:
  Run(unsigned jobs, int level, const std::vector<PipelineInput>& inputs, ArchiveWriter& writer,
      const PipelineProgress& progress, const PipelineCancel& cancel)
      : level_(level), inputs_(inputs), writer_(writer), progress_(progress), cancel_(cancel),
        slots_(std::max<size_t>(4, size_t(jobs) * 4)) {
    for (unsigned i = 0; i < jobs; ++i) workers_.emplace_back([this] { guarded([this] { work(); }); });
    writerThread_ = std::thread([this] { guarded([this] { write(); }); });
  }

  std::vector<uint64_t> go(std::vector<std::string>* digests) {
    std::vector<uint64_t> lengths(inputs_.size(), 0);
    guarded([&] { read(lengths, digests); });
    {
      std::lock_guard<std::mutex> lock(mutex_);
      readerDone_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : workers_) t.join();
    writerThread_.join();
    if (error_) std::rethrow_exception(error_);
    if (stopped_) throw BuildInterrupted();
    return lengths;
  }

 private:
  Slot& slot(uint64_t seq) { return slots_[seq % slots_.size()]; }

  template <class F>
  void guarded(F&& f) {
    try {
      f();
    } catch (...) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!error_) error_ = std::current_exception();
      stopped_ = true;
      changed_.notify_all();
    }
  }

  // Waits for a free slot and hands it back locked-in for filling; false when stopping.
  bool acquire(std::unique_lock<std::mutex>& lock) {
    changed_.wait(lock, [&] { return stopped_ || slot(produced_).state == SlotState::Free; });
    return !stopped_;
  }

  void publish(std::unique_lock<std::mutex>& lock, SlotKind kind, size_t input) {
    Slot& s = slot(produced_);
    s.kind = kind;
    s.input = input;
    s.state = kind == SlotKind::Chunk ? SlotState::Filled : SlotState::Done;
    ++produced_;
    lock.unlock();
    changed_.notify_all();
  }

  void read(std::vector<uint64_t>& lengths, std::vector<std::string>* digests) {
    if (digests) digests->assign(inputs_.size(), std::string());
    for (size_t i = 0; i < inputs_.size(); ++i) {
      const size_t original = inputs_[i].copyOf;
      if (original < i) {
        // The same bytes as an earlier input: its line gives that one's place.
        lengths[i] = lengths[original];
        if (digests) (*digests)[i] = (*digests)[original];
        std::unique_lock<std::mutex> lock(mutex_);
        if (!acquire(lock)) return;
        publish(lock, SlotKind::Copy, i);
        continue;
      }
      File source = File::open(inputs_[i].source, OpenMode::Read);
      // Hashed as read, so the digest is of exactly the bytes packed.
      Sha256 sha;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!acquire(lock)) return;
        publish(lock, SlotKind::Begin, i);
      }
      for (;;) {
        if (cancel_()) {
          std::lock_guard<std::mutex> lock(mutex_);
          stopped_ = true;
          changed_.notify_all();
          return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        if (!acquire(lock)) return;
        Slot& s = slot(produced_);
        lock.unlock();
        // The slot is ours until published: nobody else touches a Free slot.
        s.piece.resize(kChunkSize);
        size_t got = 0;
        while (got < kChunkSize) {
          size_t n = source.read(&s.piece[got], kChunkSize - got);
          if (n == 0) break;
          got += n;
        }
        s.piece.resize(got);
        if (got == 0) break;
        lengths[i] += got;
        if (digests) sha.update(s.piece.data(), got);
        lock.lock();
        publish(lock, SlotKind::Chunk, i);
        if (got < kChunkSize) break;
      }
      if (digests) (*digests)[i] = sha.hexDigest();
      std::unique_lock<std::mutex> lock(mutex_);
      if (!acquire(lock)) return;
      publish(lock, SlotKind::End, i);
    }
  }

  void work() {
    ChunkCompressor compressor(level_);
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] { return stopped_ || claimed_ < produced_ || readerDone_; });
      if (stopped_) return;
      if (claimed_ == produced_) {
        if (readerDone_) return;
        continue;
      }
      Slot& s = slot(claimed_++);
      if (s.kind != SlotKind::Chunk) continue;
      lock.unlock();
      compressor.compress(s.piece, s.chunk);
      lock.lock();
      s.state = SlotState::Done;
      lock.unlock();
      changed_.notify_all();
    }
  }

  void write() {
    std::vector<IndexEntry> written(inputs_.size());  // each input's line, once written
    size_t files = 0;
    uint64_t bytes = 0;
    for (;;) {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [&] {
        return stopped_ || (written_ < produced_ && slot(written_).state == SlotState::Done) ||
               (readerDone_ && written_ == produced_);
      });
      if (stopped_) return;
      if (written_ == produced_) return;  // the reader is done and everything is out
      Slot& s = slot(written_);
      lock.unlock();
      switch (s.kind) {
        case SlotKind::Begin:
          writer_.beginEntry(inputs_[s.input].name, inputs_[s.input].time);
          break;
        case SlotKind::Chunk:
          writer_.appendChunk(s.chunk);
          bytes += s.piece.size();
          break;
        case SlotKind::End:
          written[s.input] = writer_.endEntry();
          ++files;
          break;
        case SlotKind::Copy:
          written[s.input] = writer_.addCopy(inputs_[s.input].name, inputs_[s.input].time, written[inputs_[s.input].copyOf]);
          ++files;
          break;
      }
      if (progress_) progress_(files, bytes);
      lock.lock();
      s.state = SlotState::Free;
      ++written_;
      // Begin and End slots need no worker and may be written before one looked at them;
      // workers must never look at a slot that is already free for reuse.
      if (claimed_ < written_) claimed_ = written_;
      lock.unlock();
      changed_.notify_all();
    }
  }

  const int level_;
  const std::vector<PipelineInput>& inputs_;
  ArchiveWriter& writer_;
  const PipelineProgress& progress_;
  const PipelineCancel& cancel_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
  uint64_t produced_ = 0;  // slots handed out by the reader
  uint64_t claimed_ = 0;   // slots looked at by a worker
  uint64_t written_ = 0;   // slots written and freed
  bool readerDone_ = false;
  bool stopped_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> workers_;
  std::thread writerThread_;
};

}  // namespace

ChunkPipeline::ChunkPipeline(unsigned jobs, int level) : jobs_(jobs ? jobs : 1), level_(level) {}

std::vector<uint64_t> ChunkPipeline::run(const std::vector<PipelineInput>& inputs, ArchiveWriter& writer,
                                         const PipelineProgress& progress, const PipelineCancel& cancel,
                                         std::vector<std::string>* digests) {
  Run run(jobs_, level_, inputs, writer, progress, cancel);
  return run.go(digests);
}

}  // namespace tw::twpack
