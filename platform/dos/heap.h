// The heap that the picker allocates from: a fixed arena, first fit, neighbours merged on release.
#pragma once

#include <cstdint>

void ResetHeap();  // machine start; the size comes from the machine's configuration

// nullptr when no free block is large enough.
void* HeapAllocate(uint32_t bytes);
void HeapRelease(void* block);
uint32_t LargestFreeBlock();
