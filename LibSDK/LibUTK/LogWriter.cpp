#include "LogWriter.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <pthread.h>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <sys/uio.h>
#include <time.h>

namespace velm::utk {

namespace {

// How long the writer thread lets entries gather after the first one: the
// lines of one command (its start and end) then go out in one write.
constexpr auto kGatherTime = std::chrono::milliseconds(10);
// Waiting bytes that end the gathering at once.
constexpr size_t kWriteNowBytes = 256u * 1024u;
// Entries per write.
constexpr int kBatchEntries = 256;
constexpr int kFinalBatchEntries = 64;  // on the (alternate) signal stack
// The final pass waits at most this many steps of 1 ms for the writer
// thread to end its write, and for a thread between the two steps of an add.
constexpr int kFinalWaitSteps = 2000;
constexpr int kFinalBusySteps = 1000;

std::atomic<LogWriter*> gWriters[LogWriter::kMaxWriters];
// Final passes running now; a writer is freed only when none runs.
std::atomic<int> gFinalPasses{0};
// Forks this process descends through; a writer's thread lives in the
// generation that started it.
std::atomic<unsigned> gForkGeneration{0};

void SleepOneMillisecond() noexcept
{
    timespec step{0, 1000000};
    nanosleep(&step, nullptr);
}

// Writes every byte the vectors point at; false when the file takes no
// more (disk full, I/O error). Signal-safe.
bool WriteAll(int fd, iovec* iov, int count) noexcept
{
    while (count > 0) {
        const ssize_t written = ::writev(fd, iov, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        size_t left = static_cast<size_t>(written);
        while (count > 0 && left >= iov->iov_len) {
            left -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
    return true;
}

// Blocks of the usual entry's size, handed back by writer threads to the
// printing threads. A writer pushes what it wrote onto one shared stack; a
// printing thread takes the whole stack at once into its own list when that
// list is empty and uses it up. Taking all at once is what keeps the stack
// safe without a lock: nothing is ever unlinked from its middle.
constexpr size_t kBlockBytes = 256;
// Blocks held back for reuse, in the stack and in the threads' lists; the
// lines of one gathering of the writer thread under a heavy flow fit.
constexpr size_t kMaxPooledBlocks = 4096;
constexpr size_t kCacheLine = 64;
constexpr size_t kPrefetchBytes = 3 * kCacheLine;

struct FreeBlock {
    FreeBlock* next;
};

std::atomic<FreeBlock*> gHandedBack{nullptr};
std::atomic<size_t> gPooledBlocks{0};

struct ThreadBlocks {
    FreeBlock* first = nullptr;
    // A print from a signal handler that came in while the thread was
    // taking a block allocates its own.
    bool busy = false;

    ~ThreadBlocks()
    {
        size_t count = 0;
        while (first != nullptr) {
            FreeBlock* block = first;
            first = block->next;
            std::free(block);
            ++count;
        }
        gPooledBlocks.fetch_sub(count, std::memory_order_relaxed);
    }
};
thread_local ThreadBlocks tBlocks;

// A block of kBlockBytes from the pool, nullptr when none is there.
void* TakeBlock() noexcept
{
    ThreadBlocks& mine = tBlocks;
    if (mine.busy)
        return nullptr;
    mine.busy = true;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (mine.first == nullptr)
        mine.first = gHandedBack.exchange(nullptr, std::memory_order_acquire);
    FreeBlock* block = mine.first;
    if (block != nullptr) {
        mine.first = block->next;
        gPooledBlocks.fetch_sub(1, std::memory_order_relaxed);
        // The thread's next block was last touched when the writer put its
        // entry in the file, long ago for the cache: it is fetched now,
        // while this print goes on, not when the next print writes into it
        // (the lines a usual entry spans).
        if (mine.first != nullptr)
            for (size_t offset = 0; offset < kPrefetchBytes; offset += kCacheLine)
                __builtin_prefetch(reinterpret_cast<const char*>(mine.first) + offset, 1);
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    mine.busy = false;
    return block;
}

// Blocks of kBlockBytes go back to the pool while it has room; the rest
// are freed.
void GiveBackBlocks(void* const* blocks, int count) noexcept
{
    const size_t pooled = gPooledBlocks.load(std::memory_order_relaxed);
    const size_t room = pooled < kMaxPooledBlocks ? kMaxPooledBlocks - pooled : 0;
    FreeBlock* first = nullptr;
    FreeBlock* last = nullptr;
    size_t kept = 0;
    for (int i = 0; i < count; ++i) {
        if (kept == room) {
            std::free(blocks[i]);
            continue;
        }
        auto* block = static_cast<FreeBlock*>(blocks[i]);
        block->next = first;
        first = block;
        if (last == nullptr)
            last = block;
        ++kept;
    }
    if (kept == 0)
        return;
    // Counted before they can be taken, so the count never goes below zero.
    gPooledBlocks.fetch_add(kept, std::memory_order_relaxed);
    FreeBlock* head = gHandedBack.load(std::memory_order_relaxed);
    do {
        last->next = head;
    } while (!gHandedBack.compare_exchange_weak(head, first, std::memory_order_release, std::memory_order_relaxed));
}

// A forked child has no writer threads: its prints write directly. At the
// end of the process, whatever is still queued goes out.
struct ProcessHooks {
    ProcessHooks()
    {
        pthread_atfork(nullptr, nullptr, [] { gForkGeneration.fetch_add(1); });
    }
    ~ProcessHooks() { LogWriter::WriteOutAll(); }
} gProcessHooks;

}  // namespace

// An entry's text follows its link in the same block.
struct LogWriter::Node {
    std::atomic<Node*> next{nullptr};
    size_t size = 0;

    char* Text() noexcept { return reinterpret_cast<char*>(this + 1); }
};

LogWriter::Node* LogWriter::NewNode(std::string_view text) noexcept
{
    const size_t bytes = sizeof(Node) + text.size();
    void* block = nullptr;
    if (bytes <= kBlockBytes) {
        block = TakeBlock();
        if (block == nullptr)
            block = std::malloc(kBlockBytes);
    } else {
        block = std::malloc(bytes);
    }
    if (block == nullptr)
        return nullptr;
    Node* node = new (block) Node;
    node->size = text.size();
    if (!text.empty())
        std::memcpy(node->Text(), text.data(), text.size());
    return node;
}

void LogWriter::FreeNode(Node* node) noexcept
{
    node->~Node();
    std::free(node);
}

void LogWriter::Recycle(Node* const* nodes, int count) noexcept
{
    void* blocks[kBatchEntries];
    int pooled = 0;
    for (int i = 0; i < count; ++i) {
        Node* node = nodes[i];
        const bool usual = sizeof(Node) + node->size <= kBlockBytes;
        node->~Node();
        if (usual && pooled < kBatchEntries)
            blocks[pooled++] = node;
        else
            std::free(node);
    }
    GiveBackBlocks(blocks, pooled);
}

LogWriter::LogWriter(int fd) : fd_(fd), generation_(gForkGeneration.load())
{
    stub_ = NewNode({});
    if (stub_ == nullptr)
        throw std::bad_alloc();
    head_.store(stub_);
    tail_ = stub_;
    try {
        Register();
        thread_ = std::make_unique<platform::Thread>();
        if (const int error = thread_->Start([this] { Run(); }); error != 0)
            throw std::system_error(error, std::generic_category(), "log writer thread");
    } catch (...) {
        Unregister();
        FreeNode(stub_);
        throw;
    }
}

LogWriter::~LogWriter()
{
    if (InForkedChild()) {
        // The thread and the queued entries are the parent's.
        thread_.release();
        Unregister();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_->Join();
    Unregister();
    // Whatever a final pass kept from the thread's last turn goes out now.
    WriteOutQueued();
    FreeNode(stub_);
}

bool LogWriter::InForkedChild() const noexcept
{
    return generation_ != gForkGeneration.load(std::memory_order_relaxed);
}

void LogWriter::Register()
{
    for (std::atomic<LogWriter*>& slot : gWriters) {
        LogWriter* expected = nullptr;
        if (slot.compare_exchange_strong(expected, this))
            return;
    }
    throw std::length_error("too many queued logs");
}

void LogWriter::Unregister() noexcept
{
    for (std::atomic<LogWriter*>& slot : gWriters) {
        LogWriter* expected = this;
        slot.compare_exchange_strong(expected, nullptr);
    }
    // A final pass that found this writer before it left the table may
    // still be reading it. In a crashing process that pass ends the process.
    while (gFinalPasses.load() != 0)
        SleepOneMillisecond();
}

// The add of an intrusive many-producer queue: after the exchange the entry
// is the newest, and the link from the one before makes it reachable.
void LogWriter::Push(Node* node) noexcept
{
    node->next.store(nullptr, std::memory_order_relaxed);
    Node* previous = head_.exchange(node, std::memory_order_acq_rel);
    previous->next.store(node, std::memory_order_release);
}

// Reader role only. kBusy: an add is between its exchange and its link, so
// the entries from it on are not reachable yet.
LogWriter::Taken LogWriter::Pop(Node** node) noexcept
{
    Node* tail = tail_;
    Node* next = tail->next.load(std::memory_order_acquire);
    if (tail == stub_) {
        if (next == nullptr)
            return head_.load(std::memory_order_acquire) == stub_ ? Taken::kEmpty : Taken::kBusy;
        tail_ = next;
        tail = next;
        next = next->next.load(std::memory_order_acquire);
    }
    if (next != nullptr) {
        tail_ = next;
        *node = tail;
        return Taken::kEntry;
    }
    if (tail != head_.load(std::memory_order_acquire))
        return Taken::kBusy;
    // The last entry: the stub goes behind it so the entry can leave.
    Push(stub_);
    next = tail->next.load(std::memory_order_acquire);
    if (next == nullptr)
        return Taken::kBusy;
    tail_ = next;
    *node = tail;
    return Taken::kEntry;
}

bool LogWriter::Add(std::string_view entry) noexcept
{
    Node* node = NewNode(entry);
    if (node == nullptr)
        return false;
    const size_t size = node->size;
    try {
        if (waitingBytes_.load() >= kMaxWaitingBytes) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.notify_one();
            done_.wait(lock, [&] { return waitingBytes_.load() < kMaxWaitingBytes || stopping_; });
        }
        const size_t before = waitingBytes_.fetch_add(size);
        Push(node);
        // Only the first entry after a pause wakes the thread (and a burst
        // that should not wait for the gathering to end).
        if (idle_.exchange(false) || (before < kWriteNowBytes && before + size >= kWriteNowBytes)) {
            // Taking the lock makes sure the thread is waiting, not just
            // about to, when the notification comes.
            {
                std::lock_guard<std::mutex> lock(mutex_);
            }
            wake_.notify_one();
        }
    } catch (...) {
        // Only the lock can throw, and only before the entry was queued.
        FreeNode(node);
        return false;
    }
    return true;
}

void LogWriter::Flush()
{
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t ticket = ++flushWanted_;
    wake_.notify_one();
    done_.wait(lock, [&] { return flushDone_ >= ticket; });
}

void LogWriter::Run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // idle_ is set before the entries are looked at, and an add looks
        // at idle_ after its entry counts: one of the two sees the other.
        for (;;) {
            idle_.store(true);
            if (stopping_ || flushWanted_ != flushDone_ || waitingBytes_.load() != 0)
                break;
            wake_.wait(lock);
        }
        idle_.store(false);
        wake_.wait_for(lock, kGatherTime, [&] {
            return stopping_ || flushWanted_ != flushDone_ || waitingBytes_.load() >= kWriteNowBytes;
        });
        const uint64_t wanted = flushWanted_;
        const bool stop = stopping_;
        lock.unlock();
        WriteOutQueued();
        lock.lock();
        flushDone_ = wanted;
        done_.notify_all();
        if (stop)
            return;
    }
}

void LogWriter::WriteOutQueued()
{
    int expected = kNoReader;
    if (!reader_.compare_exchange_strong(expected, kThreadReads))
        return;  // the final pass has the queue
    iovec iov[kBatchEntries];
    Node* nodes[kBatchEntries];
    int count = 0;
    const auto writeBatch = [&] {
        size_t bytes = 0;
        for (int i = 0; i < count; ++i)
            bytes += nodes[i]->size;
        WriteAll(fd_, iov, count);
        Recycle(nodes, count);
        count = 0;
        waitingBytes_.fetch_sub(bytes);
    };
    for (;;) {
        Node* node = nullptr;
        const Taken taken = Pop(&node);
        if (taken == Taken::kEmpty)
            break;
        if (taken == Taken::kBusy) {
            // Another thread is a few instructions from linking its entry.
            std::this_thread::yield();
            continue;
        }
        iov[count] = iovec{node->Text(), node->size};
        nodes[count++] = node;
        if (count == kBatchEntries)
            writeBatch();
    }
    writeBatch();
    reader_.store(kNoReader);
}

// Signal-safe: no lock, no allocation, nothing freed.
void LogWriter::WriteOutFinal() noexcept
{
    int expected = kNoReader;
    for (int step = 0; !reader_.compare_exchange_strong(expected, kFinalReads); ++step) {
        if (step == kFinalWaitSteps)
            return;  // the writer thread is stuck in its write
        expected = kNoReader;
        SleepOneMillisecond();
    }
    iovec iov[kFinalBatchEntries];
    int count = 0;
    size_t bytes = 0;
    int busySteps = 0;
    for (;;) {
        Node* node = nullptr;
        const Taken taken = Pop(&node);
        if (taken == Taken::kEntry) {
            iov[count++] = iovec{node->Text(), node->size};
            bytes += node->size;
            if (count == kFinalBatchEntries) {
                WriteAll(fd_, iov, count);
                count = 0;
            }
            continue;  // the node stays allocated: free() is not signal-safe
        }
        if (taken == Taken::kBusy && busySteps++ < kFinalBusySteps) {
            SleepOneMillisecond();
            continue;
        }
        break;
    }
    WriteAll(fd_, iov, count);
    waitingBytes_.fetch_sub(bytes);
    reader_.store(kNoReader);
}

void LogWriter::WriteOutAll() noexcept
{
    const int savedErrno = errno;
    gFinalPasses.fetch_add(1);
    for (std::atomic<LogWriter*>& slot : gWriters) {
        LogWriter* writer = slot.load();
        // A forked child's copy of its parent's queue is the parent's to write.
        if (writer != nullptr && !writer->InForkedChild())
            writer->WriteOutFinal();
    }
    gFinalPasses.fetch_sub(1);
    errno = savedErrno;
}

}  // namespace velm::utk
