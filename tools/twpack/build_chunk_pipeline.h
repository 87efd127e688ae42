// Compresses the files of an archive on several threads and writes them in order.
//
//   reader (calling thread)   workers (jobs threads)        writer (one thread)
//   file -> 128 KiB pieces -> ChunkCompressor, any order  ->  ArchiveWriter, in sequence
//
// The three meet in a ring of slots, each holding one piece and its compressed chunk. A slot
// is reused only once the writer has written it, so memory stays at ring size x (piece +
// chunk), whatever the payload's size. Every chunk is compressed on its own with the same
// level, so the output is the same bytes for any number of jobs. An input marked as a copy of
// an earlier one is not read: its index line gives the earlier entry's place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "package/archive_writer.h"

namespace tw::twpack {

struct PipelineInput {
  std::string name;    // entry name
  std::string source;  // file to read
  uint32_t time = 0;
  // An earlier input with the same bytes, whose stored data this entry shares; any index
  // not below this input's own: none.
  size_t copyOf = SIZE_MAX;
};

// Called from the writer thread as chunks are written: files finished, bytes written.
using PipelineProgress = std::function<void(size_t files, uint64_t bytes)>;

// Returns true when the build is to stop (an interrupt); the pipeline then throws
// BuildInterrupted after its threads have ended.
using PipelineCancel = std::function<bool()>;

struct BuildInterrupted {};

class ChunkPipeline {
 public:
  ChunkPipeline(unsigned jobs, int level);

  // Adds every input to writer as one entry, in order. Returns each input's length as read;
  // digests, when given, gets each input's SHA-256 (hex) of the bytes as read.
  // Errors of any thread (IoError for a file that cannot be read, a full disk) are thrown
  // here once every thread has stopped; the writer is then left unfinished.
  std::vector<uint64_t> run(const std::vector<PipelineInput>& inputs, ArchiveWriter& writer,
                            const PipelineProgress& progress, const PipelineCancel& cancel,
                            std::vector<std::string>* digests = nullptr);

 private:
  unsigned jobs_;
  int level_;
};

}  // namespace tw::twpack
