// The five orders of the listing. The sort arranges the list ascending along its links by moving
// the entries' data; the descending view walks it from the tail.
#pragma once

#include <cstdint>

#include "picker/entry_list.h"

namespace SortKeys {
constexpr uint8_t Dos = 1, Name = 2, Ext = 3, Size = 4, Time = 5;
}

// A diminishing-gap exchange sort over the links; its exact passes fix the order of equal keys.
void SortEntries();
