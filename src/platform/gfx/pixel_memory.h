// Memory for large bitmaps: zero-filled, mapped in one step and, where the system offers it, in large pages.
//
// A bitmap of several megabytes taken from the general allocator is mapped page by page as it is first
// written, one page fault per 4 KiB: on a page of the size of an A4 sheet at 300 dpi that is thousands of
// faults, which cost more than the drawing. Buffers from here are mapped whole when they are made (in 2 MiB
// pages when the system has them) and come zero-filled. When the last user lets go, a buffer is kept for the
// next ones (up to 160 MiB in all, the most recently used; a page render makes the same few sizes again) and
// otherwise goes back to the system. Small sizes come from the general allocator. Thread-safe.
#pragma once

#include <QImage>

#include <cstddef>
#include <cstdint>

namespace kx {

// A zero-filled image of the size and format, its pixels in memory of this kind when it is large; copies
// share the pixels as QImage copies do. Null when the size is not positive or the memory cannot be had.
QImage zeroedImage(int width, int height, QImage::Format format);

// The same without clearing: the pixels hold whatever the memory held before (zero when it is fresh from the
// system, what an earlier image left when it is reused). Only for images the caller writes every pixel of
// before anything reads them, such as a decoder's output; clearing those would be wasted work.
QImage uncleanedImage(int width, int height, QImage::Format format);

// The bytes mapped fresh from the system for images and buffers so far, in this process (memory kept and used
// again is not counted). Fresh memory costs the system a page clear per page, often more than the drawing
// done in it; this tells how much of it a piece of work needed.
std::uint64_t freshPixelBytesMapped();

// The bytes of pixel memory this process holds: in use by images and buffers, and kept for the next ones.
std::uint64_t pixelBytesHeld();

// While alive, memory given back is kept for later images and buffers as far as the memory in use and kept
// together stay within `bytes` (a larger figure of several alive wins) rather than up to the usual 160 MiB:
// kept memory goes back to the system before fresh memory is mapped beyond that figure. The memory kept
// beyond the usual amount goes back when the last one ends. For work that makes many large images one after
// the other on several threads under a bound of its own, such as rendering pages for output. Not copyable.
class KeptPixelMemory {
public:
    explicit KeptPixelMemory(std::size_t bytes);
    ~KeptPixelMemory();
    KeptPixelMemory(const KeptPixelMemory&) = delete;
    KeptPixelMemory& operator=(const KeptPixelMemory&) = delete;

private:
    std::size_t m_bytes;
};

// Zero-filled working memory of at least `bytes` bytes, released by the destructor. Move-only.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(std::size_t bytes);
    ~LargeBuffer();
    LargeBuffer(LargeBuffer&& other) noexcept;
    LargeBuffer& operator=(LargeBuffer&& other) noexcept;
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Makes room for `bytes` bytes, keeping the memory when it is large enough (its contents are then kept
    // too) and otherwise replacing it by zero-filled memory. Answers whether the room is there.
    bool reserve(std::size_t bytes);

private:
    void release();
    void* m_data = nullptr;
    std::size_t m_size = 0;     // usable bytes
    std::size_t m_mapped = 0;   // bytes mapped from the system, 0 for the general allocator
};

}  // namespace kx
