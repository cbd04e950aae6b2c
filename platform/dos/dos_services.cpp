#include "dos_services.h"

#include "dos_names.h"
#include "files.h"
#include "heap.h"
#include "video_bios.h"

void ResetDosServices() {
    ResetVideoBios();
    ResetFiles();
    ResetDosNames();
    ResetHeap();
}
