#include "platform/gfx/pixel_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

namespace kx {

namespace {

// From this size on, buffers are mapped from the system; below it the general allocator serves them.
constexpr std::size_t kMappedFrom = std::size_t(2) << 20;
constexpr std::size_t kLargePage = std::size_t(2) << 20;

struct Block {
    void* data = nullptr;
    std::size_t mapped = 0;  // 0: from the general allocator
};

// Mapped blocks given back, kept for the next buffers (a page render makes the same few sizes each time), up
// to kKeptBytes in all (more while a KeptPixelMemory asks for more), the most recently given back first. A
// block serves a request of half its size up to its size whole, a larger request by growing (only the added
// part is fresh, as when a zoomed view draws the same pictures larger) and a smaller one with its front, the
// rest staying kept; what it held before is cleared when the request wants it clear. Memory used again costs a fraction of fresh memory: the system clears every page it
// maps, and on a loaded machine (or in a virtual one) mapping it costs far more than clearing it.
constexpr std::size_t kKeptBytes = std::size_t(160) << 20;

class KeptBlocks {
public:
    // Raises the bytes kept to at least `bytes` until the matching lower() call.
    void raise(std::size_t bytes) {
        std::lock_guard lock(m_mutex);
        m_raised.push_back(bytes);
    }

    // Ends a raise(bytes), giving back to the system what is then kept beyond the limit.
    void lower(std::size_t bytes) {
        std::vector<Block> released;
        {
            std::lock_guard lock(m_mutex);
            const auto found = std::find(m_raised.begin(), m_raised.end(), bytes);
            if (found != m_raised.end())
                m_raised.erase(found);
            // Blocks larger than the limit now keeps go, then the least recently kept beyond it.
            const std::size_t limit = limitLocked();
            const std::size_t largest = m_raised.empty() ? limit / 2 : limit;
            for (auto it = m_blocks.begin(); it != m_blocks.end();) {
                if (it->mapped > largest) {
                    released.push_back(*it);
                    m_bytes -= it->mapped;
                    it = m_blocks.erase(it);
                } else {
                    ++it;
                }
            }
            trimLocked(limit, released);
        }
        for (const Block& b : released)
            munmap(b.data, b.mapped);
    }

    // A kept block for `length` bytes (a multiple of the large page): the smallest one that fits and is no more
    // than twice as large; else the front of a larger one, whose rest stays kept; else the largest smaller one
    // of at least half the length, which the caller grows (its `mapped` is then below `length`). Null when
    // none of these is kept.
    Block take(std::size_t length) {
        std::lock_guard lock(m_mutex);
        auto fitting = m_blocks.end(), larger = m_blocks.end(), smaller = m_blocks.end();
        for (auto it = m_blocks.begin(); it != m_blocks.end(); ++it) {
            if (it->mapped >= length && it->mapped / 2 <= length) {
                if (fitting == m_blocks.end() || it->mapped < fitting->mapped)
                    fitting = it;
            } else if (it->mapped > length) {
                if (larger == m_blocks.end() || it->mapped < larger->mapped)
                    larger = it;
            } else if (it->mapped >= length / 2 && (smaller == m_blocks.end() || it->mapped > smaller->mapped)) {
                smaller = it;
            }
        }
        if (fitting == m_blocks.end() && larger != m_blocks.end()) {
            const Block front{larger->data, length};
            larger->data = static_cast<char*>(larger->data) + length;
            larger->mapped -= length;
            m_bytes -= length;
            return front;
        }
        const auto chosen = fitting != m_blocks.end() ? fitting : smaller;
        if (chosen == m_blocks.end())
            return {};
        const Block block = *chosen;
        m_blocks.erase(chosen);
        m_bytes -= block.mapped;
        return block;
    }

    // Counts `length` bytes as in use from now on: kept blocks beyond what may then be kept go back to the
    // system first, so that while a KeptPixelMemory holds the memory in use and kept to its figure, a block
    // about to be mapped fresh replaces kept memory rather than adding to it.
    void markInUse(std::size_t length) {
        std::vector<Block> released;
        {
            std::lock_guard lock(m_mutex);
            m_inUse += length;
            trimLocked(limitLocked(), released);
        }
        for (const Block& b : released)
            munmap(b.data, b.mapped);
    }

    // Ends markInUse(length) for memory that was never handed out.
    void unmarkInUse(std::size_t length) {
        std::lock_guard lock(m_mutex);
        m_inUse -= std::min(m_inUse, length);
    }

    // The bytes in use and kept.
    std::size_t heldBytes() {
        std::lock_guard lock(m_mutex);
        return m_inUse + m_bytes;
    }

    // Takes back a block in use and keeps it, or answers false when it is not kept (too large for what may be
    // kept); the caller then gives it back to the system.
    bool keep(const Block& block) {
        std::vector<Block> released;
        {
            std::lock_guard lock(m_mutex);
            m_inUse -= std::min(m_inUse, block.mapped);
            const std::size_t limit = limitLocked();
            // Without a KeptPixelMemory no one block takes more than half of what is kept.
            if (block.mapped > (m_raised.empty() ? limit / 2 : limit))
                return false;
            trimLocked(limit - block.mapped, released);
            m_blocks.insert(m_blocks.begin(), block);
            m_bytes += block.mapped;
        }
        for (const Block& b : released)
            munmap(b.data, b.mapped);
        return true;
    }

private:
    // What may be kept: the usual amount, or while KeptPixelMemory objects are alive what the largest of their
    // figures leaves beside the memory in use (the work that asked for it then holds no more pixel memory in
    // all than that figure, once what it uses alone is below it).
    std::size_t limitLocked() const {
        if (m_raised.empty())
            return kKeptBytes;
        const std::size_t raised = *std::max_element(m_raised.begin(), m_raised.end());
        return raised > m_inUse ? raised - m_inUse : 0;
    }

    // Takes the least recently kept blocks out until at most `bytes` are kept; the caller unmaps them.
    void trimLocked(std::size_t bytes, std::vector<Block>& released) {
        while (m_bytes > bytes && !m_blocks.empty()) {
            released.push_back(m_blocks.back());
            m_bytes -= m_blocks.back().mapped;
            m_blocks.pop_back();
        }
    }

    std::mutex m_mutex;
    std::vector<Block> m_blocks;
    std::size_t m_bytes = 0;
    std::vector<std::size_t> m_raised;  // the bytes each KeptPixelMemory alive asks to keep
    std::size_t m_inUse = 0;            // mapped bytes handed out and not given back yet
};

std::atomic<std::uint64_t> g_freshBytes{0};

KeptBlocks& keptBlocks() {
    static KeptBlocks* kept = new KeptBlocks;  // lives for the whole process: buffers go back to it until the end
    return *kept;
}

// Maps `length` bytes (a multiple of the large page) of address space with no access, starting at a
// large-page boundary, for memory to be mapped or moved there. Null when the system refuses.
void* reserveAligned(std::size_t length) {
    // One large page more than needed, so that the part kept can start on a large-page boundary.
    void* raw = mmap(nullptr, length + kLargePage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    const std::size_t head = aligned - start, tail = kLargePage - head;
    if (head > 0)
        munmap(raw, head);
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    return reinterpret_cast<void*>(aligned);
}

// Faults in the bytes at `data` from `from` on at once, so that drawing into them takes no page faults. The
// memory is not marked for large pages: where the system backs such memory only with pages it first has to
// gather, mapping it stalls, worst when several threads map at once (a page render's pictures, a zoomed view's
// layers), by several times what the clearing costs. The system still backs the aligned blocks with large
// pages by its own choice where it has them ready.
void faultIn(void* data, std::size_t length, std::size_t from) {
#ifdef MADV_POPULATE_WRITE
    madvise(static_cast<char*>(data) + from, length - from, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)length;
    (void)from;
#endif
}

// Grows a kept block to `length` bytes, moved to a large-page boundary: its pages move over as they are and
// only the added part is mapped fresh (zero-filled). Null, with the block given back to the system, when the
// system refuses.
Block grownBlock(const Block& block, std::size_t length) {
    void* target = reserveAligned(length);
    void* moved = target ? mremap(block.data, block.mapped, length, MREMAP_MAYMOVE | MREMAP_FIXED, target) : MAP_FAILED;
    if (moved == MAP_FAILED) {
        if (target)
            munmap(target, length);
        munmap(block.data, block.mapped);
        return {};
    }
    faultIn(moved, length, block.mapped);
    g_freshBytes.fetch_add(length - block.mapped, std::memory_order_relaxed);
    return {moved, length};
}

// Memory of `bytes` bytes: a kept block, grown when it is smaller (cleared when `clear` is set, else holding
// what its last user left), or one mapped at a large-page boundary in whole large pages and faulted in at
// once (zero-filled by the system). Faulting in may be refused by the system; fresh memory is zero-filled all
// the same.
Block allocateBlock(std::size_t bytes, bool clear) {
    if (bytes == 0)
        return {};
    if (bytes < kMappedFrom) {
        void* p = clear ? std::calloc(1, bytes) : std::malloc(bytes);
        return {p, 0};
    }
    if (bytes > std::numeric_limits<std::size_t>::max() / 2)
        return {};
    const std::size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    KeptBlocks& blocks = keptBlocks();
    if (Block kept = blocks.take(length); kept.data) {
        // Only what was there before needs clearing: a grown block's added part comes zero-filled.
        const std::size_t used = std::min(bytes, kept.mapped);
        // A block that fits may be up to twice the length; a smaller one is grown to it.
        const std::size_t inUse = std::max(kept.mapped, length);
        blocks.markInUse(inUse);
        if (kept.mapped < length)
            kept = grownBlock(kept, length);
        if (kept.data) {
            if (clear)
                std::memset(kept.data, 0, used);
            return kept;
        }
        blocks.unmarkInUse(inUse);
    }
    blocks.markInUse(length);
    void* data = reserveAligned(length);
    if (!data || mmap(data, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
        if (data)
            munmap(data, length);
        blocks.unmarkInUse(length);
        return {};
    }
    faultIn(data, length, 0);
    g_freshBytes.fetch_add(length, std::memory_order_relaxed);
    return {data, length};
}

void releaseBlock(const Block& block) {
    if (!block.data)
        return;
    if (block.mapped > 0) {
        if (!keptBlocks().keep(block))
            munmap(block.data, block.mapped);
    }
    else
        std::free(block.data);
}

void releaseImageBlock(void* info) {
    auto* block = static_cast<Block*>(info);
    releaseBlock(*block);
    delete block;
}

// An image of the size and format in memory of this kind, zero-filled when `clear` is set.
QImage imageInMemoryOfThisKind(int width, int height, QImage::Format format, bool clear) {
    if (width <= 0 || height <= 0 || format == QImage::Format_Invalid)
        return {};
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    // Rows padded to 32 bits, as QImage lays out its own.
    const qint64 rowBytes = (qint64(width) * depth + 31) / 32 * 4;
    const qint64 bytes = rowBytes * height;
    if (depth <= 0 || rowBytes > std::numeric_limits<int>::max() || bytes / height != rowBytes)
        return {};
    if (std::size_t(bytes) < kMappedFrom) {
        QImage image(width, height, format);
        if (!image.isNull() && clear)
            image.fill(0);
        return image;
    }
    auto* block = new Block(allocateBlock(std::size_t(bytes), clear));
    if (!block->data) {
        delete block;
        return {};
    }
    QImage image(static_cast<uchar*>(block->data), width, height, rowBytes, format, releaseImageBlock, block);
    if (image.isNull())
        releaseImageBlock(block);
    return image;
}

}  // namespace

QImage zeroedImage(int width, int height, QImage::Format format) { return imageInMemoryOfThisKind(width, height, format, true); }

QImage uncleanedImage(int width, int height, QImage::Format format) {
    return imageInMemoryOfThisKind(width, height, format, false);
}

std::uint64_t freshPixelBytesMapped() { return g_freshBytes.load(std::memory_order_relaxed); }

std::uint64_t pixelBytesHeld() { return keptBlocks().heldBytes(); }

KeptPixelMemory::KeptPixelMemory(std::size_t bytes) : m_bytes(bytes) { keptBlocks().raise(bytes); }

KeptPixelMemory::~KeptPixelMemory() { keptBlocks().lower(m_bytes); }

LargeBuffer::LargeBuffer(std::size_t bytes) { reserve(bytes); }

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0)),
      m_mapped(std::exchange(other.m_mapped, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, 0);
    }
    return *this;
}

bool LargeBuffer::reserve(std::size_t bytes) {
    if (bytes <= m_size)
        return true;
    release();
    const Block block = allocateBlock(bytes, true);
    if (!block.data)
        return false;
    m_data = block.data;
    m_size = bytes;
    m_mapped = block.mapped;
    return true;
}

void LargeBuffer::release() {
    releaseBlock({m_data, m_mapped});
    m_data = nullptr;
    m_size = 0;
    m_mapped = 0;
}

}  // namespace kx
