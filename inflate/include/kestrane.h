/* kestrane: a DEFLATE (RFC 1951) decoder behind a small C ABI.
 *
 * The caller owns one control record per stream. It allocates INFL_GETRECORDSIZE() bytes, sets
 * them all to 0, fills in ReadProc, WriteProc, InBufSize and WindowSize, and calls INFL_READDATA.
 * The library pulls compressed bytes through the read callback and pushes decompressed bytes
 * through the write callback: from the window (OutData is Window, OutCount is WinPos), a whole
 * window at a time as it fills, and its last bytes before a long run of stored data and at the
 * end; and long runs of stored data straight from the input buffer (OutData lies in InBuf,
 * within the bytes taken up), up to InBufSize bytes at a time. A writer must take what it is
 * given whatever its size; the bytes at OutData are valid only during the call.
 *
 * After the call, InCount is the number of input bytes left over after the compressed data
 * (bytes the decoder fetched ahead but did not use count as left over), and the first
 * min(InCount, 4) of them are stored in the first four bytes of the InData field itself.
 * After result 5 nothing is left over. InBuf and Window are null after every return.
 *
 * InputEnded is not cleared by a call: a record used again must be zeroed (or the flag
 * cleared) first, or the stream counts as ended from its first bit.
 *
 * WindowSize must be a power of two (32768 holds any DEFLATE distance); 0 or any other value is
 * refused with result 3 before anything is allocated or called back, like a bad InBufSize.
 * A distance farther back than the bytes decompressed so far, or than the window, is invalid
 * data (result 1).
 *
 * Callbacks may run INFL_READDATA on another record (nesting), and separate threads may decode
 * separate streams at once: the library keeps no state outside the record and the call itself.
 * Callbacks must not throw: an exception leaving a callback ends the process.
 */
#ifndef KESTRANE_H
#define KESTRANE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32) && defined(KESTRANE_BUILD)
#define KESTRANE_API /* exported by ordinal through kestrane.def */
#elif defined(_WIN32)
#define KESTRANE_API __declspec(dllimport)
#else
#define KESTRANE_API __attribute__((visibility("default")))
#endif

struct INFL_RECORD;

/* Both callbacks take the control record and return an unsigned 16-bit value.
 * Read:  deliver up to InCount bytes to InData, return how many (0: the input has ended).
 * Write: consume OutCount bytes at OutData; 0 goes on, anything else ends the call with that
 *        value as its result. */
typedef uint16_t (*INFL_CALLBACK)(struct INFL_RECORD *record);

/* Field order is fixed; pointer fields have the platform's width. */
typedef struct INFL_RECORD {
    INFL_CALLBACK ReadProc;      /* caller: read callback */
    INFL_CALLBACK WriteProc;     /* caller: write callback */
    uint16_t InBufSize;          /* caller: input buffer size, 1024..65528 */
    uint16_t WindowSize;         /* caller: sliding window size, a power of two (32768) */
    uint16_t Reserved;           /* not touched by the library */
    uint16_t InCount;            /* library: bytes wanted per read; after the call, bytes left over */
    uint8_t *InData;             /* library: read destination; after the call its first four bytes
                                    hold the first left-over input bytes themselves */
    uint16_t OutCount;           /* library: bytes offered to the write callback */
    uint8_t *OutData;            /* library: where they are: Window, or stored data in InBuf */
    uint8_t *InBuf;              /* library: input buffer the last read went to; null outside
                                    a call */
    uint8_t *Window;             /* library: sliding window; null outside a call */
    INFL_CALLBACK ReadProcCopy;  /* library: copy of ReadProc taken at the start of the call */
    INFL_CALLBACK WriteProcCopy; /* library: copy of WriteProc */
    uint16_t WinPos;             /* library: decompressed bytes in the window not yet written */
    uint16_t WinEnd;             /* library: end of the window, as an offset from Window */
    uint16_t WinMask;            /* library: WindowSize - 1 */
    uint16_t InPos;              /* library: next byte to fetch in the input buffer */
    uint16_t InLen;              /* library: bytes the last read delivered */
    uint32_t BitBuf;             /* library: bit buffer */
    uint8_t BitCount;            /* library: valid bits in BitBuf (0..31) */
    uint8_t InputEnded;          /* library: 1 once the read callback has delivered no bytes */
} INFL_RECORD;

/* Result codes of INFL_READDATA. Any other value is what the write callback returned. */
enum {
    INFL_OK = 0,              /* the final block was decoded and every byte written */
    INFL_INVALID_DATA = 1,    /* invalid codes, stored length check, too many codes, ... */
    INFL_INVALID_BLOCK = 2,   /* block type 3, or an over-subscribed code set */
    INFL_BAD_BUFSIZE = 3,     /* InBufSize outside 1024..65528, WindowSize 0 or not a power of
                                 two, or no memory for a decoding table */
    INFL_NO_MEMORY = 4,       /* no memory for the window or the input buffer */
    INFL_INPUT_ENDED = 5      /* decoding used bits past the end of the input */
};

/* Accepted range of InBufSize. */
enum { INFL_MIN_INBUFSIZE = 1024, INFL_MAX_INBUFSIZE = 65528 };

KESTRANE_API uint16_t INFL_GETDLLVERSION(void);
KESTRANE_API const char *INFL_GETCOPYRIGHT(void);
KESTRANE_API uint16_t INFL_GETRECORDSIZE(void);
KESTRANE_API uint16_t INFL_READDATA(INFL_RECORD *record);
KESTRANE_API uint16_t WEP(uint16_t exitCode);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_H */
