// Which positions of the listing are visible and which one carries the bar: every movement of the
// bar by keys and mouse, paging and scrolling, the detail/name view toggle and the tall window.
#pragma once

#include <cstdint>

void SetLast();
void GoTop();
// The bar movement of a key code, by the one table of the bar's keys; false when the code is none
// of them.
bool MoveBar(uint8_t code);
void ToggleView();
void ToggleTall();
