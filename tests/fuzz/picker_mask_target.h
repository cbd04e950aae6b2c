// Opens the song picker on any mask of up to 80 characters (as the Directory of Files
// dialog takes one), lists what it names and leaves with Esc. Checks what a mask can never
// do: split into a directory that does not end in a backslash or a pattern that holds one, keep Esc
// from cancelling, or leave the screen or the heap otherwise than it found them.
// Returns what went wrong, empty when nothing did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "picker/picker_commands.h"
#include "picker/picker_settings.h"
#include "picker/picker_state.h"
#include "platform/dos/heap.h"
#include "platform/hardware/scan_codes.h"
#include "platform/hardware/video.h"
#include "platform/testhost/scripted_host.h"
#include "melodium/startup.h"

inline std::string PickWithSpec(const uint8_t* data, std::size_t size, const std::filesystem::path& directory) {
    const std::string spec(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 80));
    ScriptedHost host;
    host.Config.StartDirectory = directory.string();
    host.KeyAt(100, 27, Scan::Esc);
    int16_t result = -1;
    bool screenKept = false, heapKept = false;
    try {
        host.Run([&] {
            StartModules();
            UseSongPickerPreset();
            const std::string before(reinterpret_cast<const char*>(VideoMemory(ColourSegment)), 80 * 25 * 2);
            const uint32_t heapBefore = LargestFreeBlock();
            PickFile(String255(spec), result);
            screenKept = before == std::string(reinterpret_cast<const char*>(VideoMemory(ColourSegment)), 80 * 25 * 2);
            heapKept = LargestFreeBlock() == heapBefore;
        });
    } catch (const ScriptExhausted&) {
        return "the picker waited for a key after Esc";
    }
    // Esc cancels the listing, or with nothing listed the prompt for a name.
    const bool cancelled = result == PickCancelled || (result == PickNoName && Picker.EntryCount == 0);
    if (!cancelled) return "Esc gave result " + std::to_string(result);
    if (!screenKept) return "the screen was not put back";
    if (!heapKept) return "the heap was not all released";
    const std::string_view folder = Picker.Directory.View(), pattern = Picker.Pattern.View();
    if (!folder.empty() && !folder.ends_with('\\')) return "directory \"" + std::string(folder) + "\"";
    if (pattern.find('\\') != std::string_view::npos) return "pattern \"" + std::string(pattern) + "\"";
    return "";
}
