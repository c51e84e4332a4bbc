/* kestrane: a DEFLATE (RFC 1951) decoder behind a small C ABI.
 *
 * The caller owns one control record per stream. It allocates INFL_GETRECORDSIZE() bytes, sets
 * them all to 0, fills in ReadProc, WriteProc, InBufSize and WindowSize, and calls INFL_READDATA.
 * The library pulls compressed bytes through the read callback and pushes decompressed bytes
 * through the write callback, a whole window at a time and once more at the end: from the
 * window (OutData is Window, OutCount is WinPos), or for long runs of stored data straight from
 * the library's input buffers, a window in one write or more (OutData elsewhere, WinPos 0). A
 * writer must take what it is given whatever its size; the bytes at OutData are valid only
 * during the call.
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

#include <stddef.h>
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
    uint8_t *OutData;            /* library: where they are: Window, or stored data in an input
                                    buffer */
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

/* Whole-buffer decoding, on several threads when the data is large.
 *
 * INFL_DECODEBUFFER decodes the DEFLATE data at the start of Data[0..Size) and gives exactly what
 * INFL_READDATA gives for the same bytes delivered by a read callback in reads of InBufSize bytes
 * (the last one shorter), with a window of 32768 bytes: the same result code, the same
 * decompressed bytes in the same order, the same left-over count and first left-over bytes.
 * Output is called on the calling thread, in order, with runs of decompressed bytes of any
 * length above 0; a non-zero return ends the call with that value as its result, as the write
 * callback's does. The bytes handed to Output are valid only during that call.
 *
 * With Threads above 1 and enough data, the library cuts the data into pieces, finds where a
 * block begins in each and decodes the pieces on up to Threads threads (the calling one
 * included), with the bytes a piece copies from before its start filled in once the piece
 * before it is done. A piece whose start the piece before does not end at is decoded again in
 * order, so the results do not depend on the cut. Starts, when given, lists byte offsets in Data
 * where the caller expects a block to begin at bit 0 (a writer that cut its stream there); they
 * are tried first and confirmed like any other guess.
 *
 * The record needs no zeroing; the caller fills in the fields marked "caller". The call keeps no
 * state outside the record, the threads it starts and its own stack; separate threads may
 * decode separate buffers at once. Output must not throw.
 */
typedef uint16_t (*INFL_OUTPUT)(void *user, const uint8_t *data, size_t count);

/* A check value of the output that the library computes itself with INFL_BUFFER_SUM, on the
 * threads that decode the pieces while the output is fresh in their caches, instead of the
 * caller's going over it once more in Output. Sum extends a value over `count` more bytes; Join
 * gives the value of two runs one after the other from the first's value and the second's, the
 * second counted from the value of no bytes, and the second's length. Adler-32 and CRC-32 are
 * such values. Both are called on any of the threads, at once, and must not throw. */
typedef uint32_t (*INFL_SUM)(uint32_t value, const uint8_t *data, size_t count);
typedef uint32_t (*INFL_JOIN)(uint32_t first, uint32_t second, uint64_t secondCount);

typedef struct INFL_BUFFER {
    const uint8_t *Data;      /* caller: the deflate data, and whatever follows it */
    uint64_t Size;            /* caller: bytes at Data */
    INFL_OUTPUT Output;       /* caller: takes the decompressed bytes in order */
    void *User;               /* caller: handed to Output */
    uint16_t InBufSize;       /* caller: the read size whose left-over count is given, 1024..65528 */
    uint16_t Reserved;        /* not touched by the library */
    uint32_t Threads;         /* caller: most threads to use, the calling one included; 0 or 1: one */
    uint64_t PieceSize;       /* caller: compressed bytes a piece; 0: the library's choice */
    const uint64_t *Starts;   /* caller, may be null: expected block starts, ascending byte offsets */
    uint32_t StartCount;      /* caller: entries at Starts */
    uint32_t Flags;           /* caller: INFL_BUFFER_SUM; INFL_SPLIT_... bits for tests */
    uint64_t Fetched;         /* library: bytes of Data the reads would have delivered */
    uint16_t InCount;         /* library: left-over input bytes, as INFL_RECORD's InCount */
    uint8_t Left[4];          /* library: the first min(InCount, 4) of them */
    uint32_t Pieces;          /* library: pieces decoded apart from the first and confirmed */
    uint32_t Redone;          /* library: pieces that could not be confirmed and were decoded in order */
    /* Read and written only with INFL_BUFFER_SUM in Flags: */
    INFL_SUM SumProc;         /* caller: extends the check value */
    INFL_JOIN JoinProc;       /* caller: joins two */
    uint32_t Sum;             /* caller: the value of no bytes; library: the value of every byte
                                 handed to Output, when the result is not the Output's refusal */
} INFL_BUFFER;

/* Flags of INFL_BUFFER, for tests: split whatever the size and thread count; and begin pieces
 * at positions that are not block starts, besides the true ones, so that confirmation and the
 * decoding in order are exercised. Results are the same with and without them. */
enum { INFL_SPLIT_ALWAYS = 1, INFL_SPLIT_WRONG_GUESSES = 2 };
/* Flag of INFL_BUFFER: compute Sum (see INFL_SUM). */
enum { INFL_BUFFER_SUM = 4 };

KESTRANE_API uint16_t INFL_DECODEBUFFER(INFL_BUFFER *job);

KESTRANE_API uint16_t INFL_GETDLLVERSION(void);
KESTRANE_API const char *INFL_GETCOPYRIGHT(void);
KESTRANE_API uint16_t INFL_GETRECORDSIZE(void);
KESTRANE_API uint16_t INFL_READDATA(INFL_RECORD *record);
KESTRANE_API uint16_t WEP(uint16_t exitCode);

#ifdef __cplusplus
}
#endif

#endif /* KESTRANE_H */
