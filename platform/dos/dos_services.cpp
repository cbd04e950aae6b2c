/*
 * Returns the DOS services to their start state through four module resets in turn.
 */
#include "platform/dos/dos_services.h"

#include "platform/dos/dos_names.h"
#include "platform/dos/files.h"
#include "platform/dos/heap.h"
#include "platform/dos/video_bios.h"

void ResetDosServices() {
    ResetVideoBios();
    ResetFiles();
    ResetDosNames();
    ResetHeap();
}
