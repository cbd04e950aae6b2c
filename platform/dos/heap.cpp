/*
 * Hands out blocks from one arena, which is set up on first use with the configured size.
 * FreeBlocks, ordered by offset, and UsedBytes, with an entry per 16-byte granule, describe the
 * arena between them: HeapAllocate moves space from the first to the second, and HeapRelease moves
 * it back. The arena keeps its address until ResetHeap, after which older pointers and references
 * must not be used.
 */
#include "platform/dos/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <map>
#include <memory>

#include "platform/hardware/machine.h"

namespace {

constexpr uint32_t Granule = 16;

// Zeroed memory from calloc: the system gives its pages only as they are first touched.
struct FreeMemory {
    void operator()(void* memory) const { std::free(memory); }
};
template <class T>
using ZeroedArray = std::unique_ptr<T[], FreeMemory>;
template <class T>
ZeroedArray<T> MakeZeroed(std::size_t count) {
    return ZeroedArray<T>(static_cast<T*>(std::calloc(std::max<std::size_t>(count, 1), sizeof(T))));
}

struct HeapState {
    ZeroedArray<std::byte> Arena;
    uint32_t ArenaBytes = 0;
    // No two free blocks touch, since HeapRelease joins them; so it needs to look at just one
    // neighbour on each side.
    std::map<uint32_t, uint32_t> FreeBlocks;  // offset -> size
    ZeroedArray<uint32_t> UsedBytes;          // per granule: the size of the block it starts, 0 for none
    bool Ready = false;
};

HeapState Heap;

void EnsureReady() {
    if (Heap.Ready) return;
    // Rounded down to whole granules: 1000 bytes become 62 * 16 = 992.
    const uint32_t size = CurrentConfig().HeapBytes / Granule * Granule;
    Heap.Arena = MakeZeroed<std::byte>(size);
    Heap.ArenaBytes = size;
    Heap.UsedBytes = MakeZeroed<uint32_t>(size / Granule);
    Heap.FreeBlocks.clear();
    if (size > 0) Heap.FreeBlocks[0] = size;
    Heap.Ready = true;
}

uint32_t RoundUp(uint32_t bytes) { return (bytes + Granule - 1) / Granule * Granule; }

// The whole pages between two addresses go back to the system; they read as zeros when used again.
void ReturnPages(void* from, void* to) {
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // The start is rounded up and the end down, so bytes outside the range are not lost. With
    // 4096-byte pages, 5000 to 13000 gives 8192 to 12288, one page.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(from) + page - 1) / page * page;
    const uintptr_t end = reinterpret_cast<uintptr_t>(to) / page * page;
    if (first < end) madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

}  // namespace

void ResetHeap() { Heap = HeapState{}; }

void* HeapAllocate(uint32_t bytes) {
    EnsureReady();
    // The upper limit keeps the addition in RoundUp from wrapping to a small size.
    if (bytes == 0 || bytes > UINT32_MAX - Granule) return nullptr;
    const uint32_t wanted = RoundUp(bytes);
    for (auto it = Heap.FreeBlocks.begin(); it != Heap.FreeBlocks.end(); ++it) {
        if (it->second < wanted) continue;
        const uint32_t offset = it->first;
        const uint32_t left = it->second - wanted;
        Heap.FreeBlocks.erase(it);
        if (left > 0) Heap.FreeBlocks[offset + wanted] = left;
        Heap.UsedBytes[offset / Granule] = wanted;
        return Heap.Arena.get() + offset;
    }
    return nullptr;
}

void HeapRelease(void* block) {
    if (block == nullptr || !Heap.Ready) return;
    const auto offset = static_cast<uint32_t>(static_cast<std::byte*>(block) - Heap.Arena.get());
    // Only the start of a block in use passes. A second release finds the size already 0 and does
    // nothing.
    if (offset >= Heap.ArenaBytes || offset % Granule != 0 || Heap.UsedBytes[offset / Granule] == 0) return;
    uint32_t start = offset;
    uint32_t size = Heap.UsedBytes[offset / Granule];
    Heap.UsedBytes[offset / Granule] = 0;
    // With 0..32 and 64..96 free, releasing 32..64 first takes in the next block (size 64), then
    // the previous one, leaving a single block at 0 of size 96.
    auto next = Heap.FreeBlocks.lower_bound(start);
    if (next != Heap.FreeBlocks.end() && next->first == start + size) {
        size += next->second;
        next = Heap.FreeBlocks.erase(next);
    }
    if (next != Heap.FreeBlocks.begin()) {
        auto previous = std::prev(next);
        if (previous->first + previous->second == start) {
            start = previous->first;
            size += previous->second;
            Heap.FreeBlocks.erase(previous);
        }
    }
    Heap.FreeBlocks[start] = size;
}

uint32_t LargestFreeBlock() {
    EnsureReady();
    uint32_t largest = 0;
    for (const auto& [offset, size] : Heap.FreeBlocks) largest = std::max(largest, size);
    return largest;
}

void ReturnFreeHeapPages() {
    if (!Heap.Ready) return;
    for (const auto& [offset, size] : Heap.FreeBlocks) {
        ReturnPages(Heap.Arena.get() + offset, Heap.Arena.get() + offset + size);
        // Entries inside a free block are all 0, so pages that read as zeros again hold the same
        // values.
        ReturnPages(Heap.UsedBytes.get() + offset / Granule, Heap.UsedBytes.get() + (offset + size) / Granule);
    }
}

uint32_t HeapReference(const void* block) {
    if (block == nullptr || !Heap.Ready) return 0;
    return static_cast<uint32_t>(static_cast<const std::byte*>(block) - Heap.Arena.get()) + 1;
}

void* HeapBlock(uint32_t reference) {
    if (reference == 0 || !Heap.Ready || reference > Heap.ArenaBytes) return nullptr;
    return Heap.Arena.get() + (reference - 1);
}
