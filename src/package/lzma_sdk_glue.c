/*
 * Decodes a raw LZMA2 stream straight into the caller's buffer, which also serves as the decoder's
 * dictionary, so just the probability tables are allocated here. The loop raises an output limit
 * step by step and asks stop in between. The checks behind it turn the last result, the input
 * position and the output length into one status.
 */
#include "lzma_sdk_glue.h"

#include <stdlib.h>

#include "Lzma2Dec.h"

static void* allocate(void* p, size_t size) {
  (void)p;
  return malloc(size);
}
static void release(void* p, void* address) {
  (void)p;
  free(address);
}

/* In steps, so that a decode on a worker thread can be stopped within a step's time; the
   decoder's own state carries over from one step to the next. */
int twLzma2Decode(unsigned char* out, size_t outCapacity, size_t* outLen, const unsigned char* in, size_t inLen,
                  unsigned char property, TwLzma2Stop stop, void* context) {
  ISzAlloc alloc = {allocate, release};
  CLzma2Dec dec;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  size_t inPos = 0;
  SRes rc = SZ_OK;
  int result;
  *outLen = 0;
  /* Nothing is allocated yet, so there is nothing to free. */
  if (property > 40) return kTwLzma2Damaged;
  Lzma2Dec_Construct(&dec);
  rc = Lzma2Dec_AllocateProbs(&dec, property, &alloc);
  if (rc == SZ_ERROR_MEM) return kTwLzma2NoMemory;
  if (rc != SZ_OK) return kTwLzma2Damaged;
  dec.decoder.dic = out;
  dec.decoder.dicBufSize = outCapacity;
  Lzma2Dec_Init(&dec);
  for (;;) {
    /* With room for 2.5 MiB the limits are 1, 2 and 2.5 MiB. The last one equals outCapacity,
       which ends the loop without asking stop again. */
    size_t limit = outCapacity - dec.decoder.dicPos > kTwLzma2Step ? dec.decoder.dicPos + kTwLzma2Step : outCapacity;
    SizeT consumed = inLen - inPos;
    rc = Lzma2Dec_DecodeToDic(&dec, limit, in + inPos, &consumed, limit == outCapacity ? LZMA_FINISH_END : LZMA_FINISH_ANY,
                              &status);
    inPos += consumed;
    if (rc != SZ_OK || status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT ||
        limit == outCapacity)
      break;
    if (dec.decoder.dicPos < limit) break; /* made no headway: judged below */
    if (stop && stop(context)) {
      *outLen = dec.decoder.dicPos;
      Lzma2Dec_FreeProbs(&dec, &alloc);
      return kTwLzma2Stopped;
    }
  }
  *outLen = dec.decoder.dicPos;
  Lzma2Dec_FreeProbs(&dec, &alloc);
  if (rc != SZ_OK) return kTwLzma2Damaged;
  if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
    if (inPos != inLen) return kTwLzma2Damaged; /* bytes behind the end mark */
    return *outLen == outCapacity ? kTwLzma2Done : kTwLzma2Short;
  }
  if (status == LZMA_STATUS_NEEDS_MORE_INPUT) return kTwLzma2CutOff;
  if (*outLen < outCapacity) return kTwLzma2Damaged;
  /* The buffer is full and no end mark has been seen, so the stream has more to give than the
     caller allowed for. */
  return kTwLzma2TooLong;
}
