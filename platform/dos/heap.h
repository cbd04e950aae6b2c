// The heap that the picker allocates from: a fixed arena, first fit, neighbours merged on release.
#pragma once

#include <cstdint>

void ResetHeap();  // machine start; the size comes from the machine's configuration

// nullptr when no free block is large enough.
void* HeapAllocate(uint32_t bytes);
void HeapRelease(void* block);
uint32_t LargestFreeBlock();
// The pages that lie wholly in free blocks go back to the system (a large listing released).
void ReturnFreeHeapPages();

// A block as a 32-bit reference (its place in the arena plus 1; 0 stands for none), for records
// that link to each other in the four bytes a far pointer takes on the PC.
uint32_t HeapReference(const void* block);
void* HeapBlock(uint32_t reference);
