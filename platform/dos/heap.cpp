#include "platform/dos/heap.h"

#include <algorithm>
#include <cstddef>
#include <map>
#include <vector>

#include "platform/hardware/machine.h"

namespace {

constexpr uint32_t Granule = 16;

struct HeapState {
    std::vector<std::byte> Arena;
    std::map<uint32_t, uint32_t> FreeBlocks;  // offset -> size
    std::map<uint32_t, uint32_t> UsedBlocks;  // offset -> size
    bool Ready = false;
};

HeapState Heap;

void EnsureReady() {
    if (Heap.Ready) return;
    const uint32_t size = CurrentConfig().HeapBytes / Granule * Granule;
    Heap.Arena.assign(size, std::byte{0});
    Heap.FreeBlocks.clear();
    Heap.UsedBlocks.clear();
    if (size > 0) Heap.FreeBlocks[0] = size;
    Heap.Ready = true;
}

uint32_t RoundUp(uint32_t bytes) { return (bytes + Granule - 1) / Granule * Granule; }

}  // namespace

void ResetHeap() { Heap = HeapState{}; }

void* HeapAllocate(uint32_t bytes) {
    EnsureReady();
    if (bytes == 0 || bytes > UINT32_MAX - Granule) return nullptr;
    const uint32_t wanted = RoundUp(bytes);
    for (auto it = Heap.FreeBlocks.begin(); it != Heap.FreeBlocks.end(); ++it) {
        if (it->second < wanted) continue;
        const uint32_t offset = it->first;
        const uint32_t left = it->second - wanted;
        Heap.FreeBlocks.erase(it);
        if (left > 0) Heap.FreeBlocks[offset + wanted] = left;
        Heap.UsedBlocks[offset] = wanted;
        return Heap.Arena.data() + offset;
    }
    return nullptr;
}

void HeapRelease(void* block) {
    if (block == nullptr || !Heap.Ready) return;
    const auto offset = static_cast<uint32_t>(static_cast<std::byte*>(block) - Heap.Arena.data());
    const auto used = Heap.UsedBlocks.find(offset);
    if (used == Heap.UsedBlocks.end()) return;
    uint32_t start = offset;
    uint32_t size = used->second;
    Heap.UsedBlocks.erase(used);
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

uint32_t HeapReference(const void* block) {
    if (block == nullptr || !Heap.Ready) return 0;
    return static_cast<uint32_t>(static_cast<const std::byte*>(block) - Heap.Arena.data()) + 1;
}

void* HeapBlock(uint32_t reference) {
    if (reference == 0 || !Heap.Ready || reference > Heap.Arena.size()) return nullptr;
    return Heap.Arena.data() + (reference - 1);
}
