// The one call the readers make into the LZMA SDK's decoder, kept in C so that the SDK's
// headers (which bring <windows.h> on Win32) stay out of portable code.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum TwLzma2Status {
  kTwLzma2Done = 0,         // the stream ended with its end mark, exactly filling *outLen
  kTwLzma2Damaged = 1,      // bad data, a bad property byte or bytes behind the end mark
  kTwLzma2CutOff = 2,       // the input ended before the end mark
  kTwLzma2TooLong = 3,      // the stream yields more than outCapacity bytes
  kTwLzma2NoMemory = 4,
  kTwLzma2Short = 5,        // the end mark came before outCapacity bytes
  kTwLzma2Stopped = 6,      // stop said so before the end
};

// Asked between steps of a decode; non-zero ends it (kTwLzma2Stopped).
typedef int (*TwLzma2Stop)(void* context);

// Decodes one whole raw LZMA2 stream of inLen bytes into out, which must take exactly
// outCapacity bytes; *outLen gets what was produced. stop (may be null) is asked after every
// kTwLzma2Step bytes of output.
int twLzma2Decode(unsigned char* out, size_t outCapacity, size_t* outLen, const unsigned char* in, size_t inLen,
                  unsigned char property, TwLzma2Stop stop, void* context);

#define kTwLzma2Step ((size_t)1 << 20)

#ifdef __cplusplus
}
#endif
