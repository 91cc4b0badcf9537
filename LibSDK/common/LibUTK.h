/*
 * LibUTK: the maker's utility library.
 *
 * Memory that crosses a component border, bounded string copies, text
 * conversions, Base64, log files and an asynchronous HTTP upload. Every
 * component links it. Operations that can fail return a 32-bit code, 0 for
 * success (see utk_error); memory handed out is released with UTK_Free.
 */
#ifndef VELM_LIBSDK_COMMON_LIBUTK_H
#define VELM_LIBSDK_COMMON_LIBUTK_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#else
#include <uchar.h>
#endif

#define UTK_API __attribute__((visibility("default")))

/* Result codes of LibUTK. */
enum utk_error {
    UTK_OK = 0,
    UTK_ERROR_EXCEPTION = 1,      /* unexpected internal failure */
    UTK_ERROR_INVALID_HANDLE = 2, /* null or unknown handle */
    UTK_ERROR_INVALID_ARGUMENT = 3,
    UTK_ERROR_OUT_OF_MEMORY = 4,
    UTK_ERROR_INVALID_BASE64 = 5, /* a character outside the Base64 alphabet, or bad padding */
    UTK_ERROR_FILE_OPEN = 6,      /* the file could not be opened or read */
    UTK_ERROR_INVALID_URL = 7,    /* not an http:// or https:// address */
    UTK_ERROR_THREAD = 8,         /* a thread could not be started */
    UTK_ERROR_CONNECT = 9,        /* the server could not be reached */
    UTK_ERROR_TIMEOUT = 10,       /* the transfer took too long */
    UTK_ERROR_TRANSFER = 11,      /* the transfer failed on the way */
    UTK_ERROR_ABORTED = 12,       /* the upload was deleted before it ended */
    UTK_ERROR_CONVERSION = 13     /* a text could not be converted */
};

/* Memory: zero-filled blocks, null on failure; UTK_Free accepts null. */
UTK_API void* UTK_Alloc(size_t size);
UTK_API void UTK_Free(void* block);

/* Bounded copies: capacity counts bytes (8-bit) or characters (UTF-16), the
 * terminator included. The result is always zero-terminated (when capacity
 * is at least 1) and cut at the capacity; a cut never leaves half a UTF-8
 * sequence or a lone high surrogate at the end. They return 0, or 3 when the
 * source did not fit and was cut. A null pointer or a capacity of 0 also
 * gives 3; with a null source the copies leave an empty string and the
 * appends leave dest as it was. UTK_WCSLEN(null) is 0. */
UTK_API int32_t UTK_STRCOPY(char* dest, size_t capacity, const char* src);
UTK_API int32_t UTK_STRCAT(char* dest, size_t capacity, const char* src);
UTK_API int32_t UTK_WCSCOPY(char16_t* dest, size_t capacity, const char16_t* src);
UTK_API int32_t UTK_WCSCAT(char16_t* dest, size_t capacity, const char16_t* src);
UTK_API size_t UTK_WCSLEN(const char16_t* text);

/* Conversions. The results are new zero-terminated strings (UTK_Free), null
 * on failure. "ANSI" is the 8-bit text of file paths and system messages,
 * which is UTF-8 on Linux; invalid sequences become U+FFFD. The GBK pair
 * speaks code page 936 (through CP936, falling back to GB18030 for two-byte
 * forms, else '?'), the text of the card reader SDK. */
UTK_API char16_t* UTK_ANSI_To_UNICODE(const char* text);
UTK_API char16_t* UTK_UTF8_To_UNICODE(const char* text);
UTK_API char* UTK_UNICODE_To_UTF8(const char16_t* text);
UTK_API char* UTK_UNICODE_To_ANSI(const char16_t* text);
UTK_API char16_t* UTK_GBK_To_UNICODE(const char* text);
UTK_API char* UTK_UNICODE_To_GBK(const char16_t* text);

/* Base64 (standard alphabet, with padding). Encoding gives a new
 * zero-terminated text and its length without the terminator (length may be
 * null); data may be null when size is 0. Decoding reads exactly `length`
 * characters, skips ASCII white space (space, tab, CR, LF), refuses anything
 * else outside the alphabet (5) and gives a new block of *size bytes
 * followed by one zero byte (an empty text gives size 0 and a block all the
 * same). Padding may be left out when the last group still holds whole bytes
 * (2 or 3 characters); when present it must complete the group to 4
 * characters, and only white space may follow it (else 5). */
UTK_API int32_t UTK_EncBase64(const void* data, size_t size, char** text, size_t* length);
UTK_API int32_t UTK_DecBase64(const char* text, size_t length, void** data, size_t* size);

/* Constant English text of a LibUTK code, null for an unknown code. */
UTK_API const char16_t* UTK_GetErrorStr(int32_t code);

/* Automation strings: a length-prefixed UTF-16 string. The length in bytes
 * is a uint32_t in the 4 bytes before the returned pointer and the string is
 * zero-terminated after it. UTK_SysAllocStringLen copies exactly `length`
 * characters, zeros included; UTK_SysStringLen gives the length in
 * characters. Null in, null out (UTK_SysStringLen(null) is 0,
 * UTK_SysFreeString(null) does nothing). Free them with UTK_SysFreeString
 * only. */
UTK_API char16_t* UTK_SysAllocString(const char16_t* text);
UTK_API char16_t* UTK_SysAllocStringLen(const char16_t* text, uint32_t length);
UTK_API uint32_t UTK_SysStringLen(const char16_t* text);
UTK_API void UTK_SysFreeString(char16_t* text);

/* Logs. A log is a UTF-8 file; every UTK_Log_Print call appends one entry,
 * stamped with the local time and the thread, written whole even when many
 * threads print at once. The format is printf-style UTF-16: %s takes a
 * UTF-16 string, %hs (or %S) an 8-bit UTF-8 string, %c a UTF-16 unit, and
 * the integer, floating and %p conversions are those of printf; %% prints %.
 * An entry is "YYYY-MM-DD HH:MM:SS.mmm [tid] message\n" (local time, kernel
 * thread id); trailing newlines of the message are dropped and exactly one
 * ends the entry. A null handle or format prints nothing. The file is
 * created with mode 0600. */
typedef void* UTK_LOG;
UTK_API UTK_LOG UTK_Log_Create(const char16_t* path);
/* renew: start the file afresh (callers pass it when the file outgrew their limit). */
UTK_API UTK_LOG UTK_Log_CreateEx(const char16_t* path, int32_t renew);
UTK_API void UTK_Log_Print(UTK_LOG log, const char16_t* format, ...);
UTK_API void UTK_Log_PrintV(UTK_LOG log, const char16_t* format, va_list args);
/* One entry whose message is length bytes of UTF-8 text as they stand, no
 * conversions: for a text without a zero byte the same entry as
 * UTK_Log_Print(log, u"%hs", text) (ill-formed sequences mended alike),
 * without reading a format. A null handle or text writes nothing. */
UTK_API void UTK_Log_Write(UTK_LOG log, const char* text, size_t length);
UTK_API void UTK_Log_Delete(UTK_LOG log);
/* A queued log: the same entries, but a print only stamps its entry and
 * queues it; a thread of the log writes the queue to the file in the order
 * the entries were printed (across threads), many to a write, so a slow
 * disk never holds up the printing thread. Entries reach the file within a
 * few hundredths of a second; UTK_Log_Delete writes out all that is queued
 * before it returns. When more than 16 MiB wait, a print waits for the disk.
 * A process that uses queued logs has its crash handler call
 * UTK_Log_WriteOutQueued, so that a crash loses no entry either. */
UTK_API UTK_LOG UTK_Log_CreateQueued(const char16_t* path, int32_t renew);
/* Writes every queued entry of every queued log of the process to its file.
 * Safe in a signal handler (no lock, no allocation): meant for crash
 * handlers, and also run at exit(). */
UTK_API void UTK_Log_WriteOutQueued(void);
/* Size in bytes of the file at a UTF-16 path, -1 when it cannot be read
 * (also for a directory or other file that is not a regular one). */
UTK_API int64_t UTK_File_Size(const char16_t* path);

/* HTTP upload. UTK_Http_Create starts a multipart/form-data POST of the file
 * (part "file", with its base name) and the texts option (part "option") and
 * name (part "name") to an http:// or https:// URL, on a thread of its own,
 * and returns its handle, or null when it could not start. The callback runs
 * exactly once, on that thread, with 0 for a 2xx answer, the HTTP status for
 * any other answer, or a LibUTK code (9 connect, 10 time-out, 11 transfer,
 * 12 aborted); the message is UTF-16 text: for an answer its body (the
 * first 4096 bytes, as UTF-8), null when the body is empty; for a failure
 * the text of the failure. It is valid only during the call. The callback may be
 * null; flags is reserved (pass 0). Only http and https are spoken, also
 * for redirects (at most 5). Null is returned for another scheme or a file
 * that cannot be opened for reading.
 * UTK_Http_Delete ends the upload (aborting it when still running, which
 * calls back with 12 before it returns) and frees the handle; no callback
 * follows its return. It may be called from within the callback. */
typedef void* UTK_HTTP;
typedef void (*UTK_HTTP_CALLBACK)(UTK_HTTP handle, int32_t code, const char16_t* message, void* user);
UTK_API UTK_HTTP UTK_Http_Create(const char16_t* file, const char16_t* url, int32_t flags, const char16_t* option,
                                 const char16_t* name, UTK_HTTP_CALLBACK callback, void* user);
/* The same with a bound on waiting: a connection not made within
 * min(10, timeout) seconds, or a transfer that moves less than a byte a
 * second for timeout seconds (a server that takes the request and never
 * answers), ends with 10. A timeout of 0 or less keeps the default of
 * UTK_Http_Create (60 seconds). */
UTK_API UTK_HTTP UTK_Http_CreateEx(const char16_t* file, const char16_t* url, int32_t flags, const char16_t* option,
                                   const char16_t* name, int32_t timeoutSeconds, UTK_HTTP_CALLBACK callback,
                                   void* user);
UTK_API void UTK_Http_Delete(UTK_HTTP handle);

#ifdef __cplusplus
}
#endif

#endif  // VELM_LIBSDK_COMMON_LIBUTK_H
