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

int twLzma2Decode(unsigned char* out, size_t outCapacity, size_t* outLen, const unsigned char* in, size_t inLen,
                  unsigned char property) {
  ISzAlloc alloc = {allocate, release};
  SizeT produced = outCapacity;
  SizeT consumed = inLen;
  ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
  if (property > 40) return kTwLzma2Damaged;
  SRes rc = Lzma2Decode(out, &produced, in, &consumed, property, LZMA_FINISH_END, &status, &alloc);
  *outLen = produced;
  if (rc == SZ_ERROR_MEM) return kTwLzma2NoMemory;
  if (rc == SZ_ERROR_INPUT_EOF) return kTwLzma2CutOff;
  if (rc != SZ_OK) return kTwLzma2Damaged;
  if (status == LZMA_STATUS_FINISHED_WITH_MARK) {
    if (consumed != inLen) return kTwLzma2Damaged;  /* bytes behind the end mark */
    return produced == outCapacity ? kTwLzma2Done : kTwLzma2Short;
  }
  if (status == LZMA_STATUS_NEEDS_MORE_INPUT) return kTwLzma2CutOff;
  return kTwLzma2TooLong;
}
