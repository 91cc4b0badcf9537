// The writing half of a queued log: a print hands its finished entry to a
// queue and returns; one thread per log takes the entries off in the order
// they were added and puts many of them in the file with one write, so a
// slow disk never holds up the thread that prints.
//
// The queue is a linked list that printing threads add to without a lock (an
// exchange of its head, then a link), so a thread that dies anywhere cannot
// leave it locked. Whoever takes entries off holds the queue's reading role:
// the writer thread, or, when the process dies, WriteOutAll in the crash
// handler, which uses nothing but atomics and system calls.
//
// Entries of a usual length travel in blocks of one size that the writer
// threads hand back to the printing threads once written, so in a steady
// flow of lines no block is allocated on one thread and freed on another.
// When none is handed back yet a print allocates one, so no entry ever
// waits for a block or is dropped.
#ifndef VELM_LIBSDK_LIBUTK_LOGWRITER_H
#define VELM_LIBSDK_LIBUTK_LOGWRITER_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Thread.h"

namespace velm::utk {

class LogWriter {
public:
    // Entries waiting beyond this make a print wait for the disk, as an
    // unqueued log always does: memory stays bounded and nothing is lost.
    static constexpr size_t kMaxWaitingBytes = 16u * 1024u * 1024u;
    // Live queued logs WriteOutAll can reach; a log beyond them writes directly.
    static constexpr size_t kMaxWriters = 32;

    // Writes to fd, which stays the caller's. Throws std::system_error when
    // the thread cannot start, std::length_error when kMaxWriters are live.
    explicit LogWriter(int fd);
    // Writes out every entry still waiting, then ends the thread.
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Queues a copy of one whole entry (one block, entry and link
    // together, a handed-back one when there is one). False when it could not be held (no memory), for the
    // caller to write it.
    bool Add(std::string_view entry) noexcept;
    // Returns once every entry added before the call is in the file.
    void Flush();
    // Bytes added and not yet written.
    size_t WaitingBytes() const { return waitingBytes_.load(); }

    // Writes every waiting entry of every live writer, for a crash handler
    // or the end of the process: safe in a signal handler (no lock, no
    // allocation). A writer thread in the middle of a write is waited for,
    // a bounded time. Entries added afterwards stay queued.
    static void WriteOutAll() noexcept;
    // True in a child forked after this writer started: its thread is not
    // there, so the child's prints to this log write directly.
    bool InForkedChild() const noexcept;

private:
    struct Node;
    static Node* NewNode(std::string_view text) noexcept;
    static void FreeNode(Node* node) noexcept;
    // Written entries: blocks of the usual size go back to the printing
    // threads (as many as the pool holds), the others are freed.
    static void Recycle(Node* const* nodes, int count) noexcept;
    enum class Taken { kEntry, kEmpty, kBusy };
    enum Reader : int { kNoReader = 0, kThreadReads = 1, kFinalReads = 2 };

    void Push(Node* node) noexcept;
    Taken Pop(Node** node) noexcept;
    void Run();
    // The writer thread's turn: everything queued when it starts goes out.
    void WriteOutQueued();
    void WriteOutFinal() noexcept;
    void Register();
    void Unregister() noexcept;

    const int fd_;
    const unsigned generation_;  // of forks, when this writer started

    // The queue: head_ is the newest entry; tail_ and stub_ belong to the reader.
    std::atomic<Node*> head_;
    Node* tail_;
    Node* stub_;
    std::atomic<int> reader_{kNoReader};
    std::atomic<size_t> waitingBytes_{0};

    std::mutex mutex_;
    std::condition_variable wake_;   // for the writer thread
    std::condition_variable done_;   // for Flush and for prints waiting for room
    std::atomic<bool> idle_{false};  // the writer thread waits for entries
    bool stopping_ = false;
    uint64_t flushWanted_ = 0;
    uint64_t flushDone_ = 0;
    std::unique_ptr<platform::Thread> thread_;
};

}  // namespace velm::utk

#endif  // VELM_LIBSDK_LIBUTK_LOGWRITER_H
