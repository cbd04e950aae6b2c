/*
 * Reads a directory into heap records that hang on the shared Picker state, and turns those
 * records into text. SplitSpec derives Directory and Pattern from Spec, ScanDirectory searches
 * with them in one or two passes, and AddFoundEntry links each accepted hit at the tail.
 * FreeEntries has to run before a new scan, because ScanDirectory resets the counts but not Head
 * and Tail. Running short of heap sets OutOfMemory and ends the reading, with the records read so
 * far still linked.
 */
#include "picker/entry_list.h"

#include "platform/dos/directories.h"
#include "platform/dos/heap.h"
#include "picker/picker_settings.h"
#include "toolkit/screen_writer.h"
#include "text/string_helpers.h"

namespace {

constexpr uint8_t DirectoryPass = 0x10;
constexpr uint32_t RoomForTwoEntries = 2 * FileEntryBytes;
constexpr int NameWidth = 12;
constexpr int SizeWidth = 8;

const char* const MonthNames[] = {"Jan ", "Feb ", "Mar ", "Apr ", "May ", "Jun ",
                                  "Jul ", "Aug ", "Sep ", "Oct ", "Nov ", "Dec "};

String255 TwoDigits(int number, char pad) {
    return FitRight(NumberText(number), 2, static_cast<uint8_t>(pad));
}

// Appends the entries of Directory that match the pattern with the attributes.
void ReadEntries(std::string_view pattern, uint8_t attributes) {
    if (LargestFreeBlock() < RoomForTwoEntries) {
        OutOfMemory = true;
        return;
    }
    PutText(static_cast<uint8_t>(Picker.Left + 2), static_cast<uint8_t>(Picker.ListTop + 1),
            MakeAttr(PickerSettings.FileColor + 128, PickerSettings.ListBackground), "Reading files");
    // The pattern is appended directly, so Directory must already end with a backslash.
    std::string path(Picker.Directory.View());
    path += pattern;
    SearchRec found;
    uint8_t result = FindFirst(path, attributes, found);
    // Nothing found or a failed search: the list stays as it was.
    if (result != 0) return;
    AddFoundEntry(found, attributes);
    // AddFoundEntry may set OutOfMemory itself, which ends the loop as well.
    while (result == 0 && !OutOfMemory) {
        if (LargestFreeBlock() < FileEntryBytes) {
            OutOfMemory = true;
            return;
        }
        result = FindNext(found);
        if (result == 0) AddFoundEntry(found, attributes);
    }
}

// NAME or NAME.EXT
String255 NameOfEntry(const FileEntry& entry) {
    String255 name(entry.Name.View());
    if (entry.Ext.Length != 0) {
        name += '.';
        name += entry.Ext.View();
    }
    return name;
}

}  // namespace

void AddFoundEntry(const SearchRec& found, uint8_t passAttributes) {
    // A DOS search with the directory bit returns ordinary files too, so the directory pass drops
    // them here; otherwise the file pass would list them a second time.
    if (passAttributes == DirectoryPass && found.Attr != DirectoryAttribute) return;
    if (found.Name == ".") return;
    auto* entry = static_cast<FileEntry*>(HeapAllocate(FileEntryBytes));
    if (entry == nullptr) {
        OutOfMemory = true;
        return;
    }
    *entry = FileEntry{};
    entry->Attr = found.Attr;
    entry->Time = found.Time;
    entry->Size = found.Size;
    const std::string_view name = found.Name.View();
    const auto dot = name.find('.');
    // Splitting ".." at its first dot would leave an empty name, so it is stored whole. README.TXT
    // becomes README and TXT.
    if (name == ".." || dot == std::string_view::npos) {
        entry->Name.Set(name);
    } else {
        entry->Name.Set(name.substr(0, dot));
        entry->Ext.Set(name.substr(dot + 1));
    }
    // Taken before the count goes up, so the first record gets 1. Sorting by SortKeys::Dos uses it
    // to bring back the reading order.
    entry->Sequence = static_cast<int16_t>(Picker.EntryCount + 1);
    if (Picker.Head == nullptr) {
        Picker.Head = entry;
    } else {
        // Both directions are linked while Tail is still the old last record; only then may Tail
        // move on.
        entry->PrevLink = HeapReference(Picker.Tail);
        Picker.Tail->NextLink = HeapReference(entry);
    }
    Picker.Tail = entry;
    Picker.TotalBytes += entry->Size;
    ++Picker.EntryCount;
    if (found.Attr == DirectoryAttribute) ++Picker.DirectoryCount;
}

FileEntry* NextEntry(const FileEntry* entry) { return static_cast<FileEntry*>(HeapBlock(entry->NextLink)); }
FileEntry* PreviousEntry(const FileEntry* entry) {
    return static_cast<FileEntry*>(HeapBlock(entry->PrevLink));
}

// Cuts to 80 characters before the backslash is added, so the result can have 81.
String255 WithBackslash(const String255& path) {
    String255 result = path.Copy(1, 80);
    if (result.At(result.Length()) != '\\') result += '\\';
    return result;
}

String255 WithoutBackslash(const String255& path) {
    String255 result = path.Copy(1, 80);
    if (result.At(result.Length()) == '\\') result.Truncate(result.Length() - 1);
    return result;
}

String255 ParentDirectory(const String255& path) {
    const String255 directory = WithoutBackslash(path);
    return directory.Copy(1, LastIndexOf('\\', directory));
}

String255 SubDirectory(const String255& name) {
    String255 path = Picker.Directory;
    path += name;
    return WithBackslash(path);
}

// Positions count from 1, and 0 means not found. C:\SONGS\*.MLD has its last backslash at 9, so
// the directory is the first 9 characters and the pattern starts at 10.
void SplitSpec() {
    const String255 spec = Picker.Spec;
    const int backslash = LastIndexOf('\\', spec);
    const int colon = spec.Find(":");
    // This test comes first so that an empty spec, where backslash and length are both 0, is not
    // taken for a directory.
    if (backslash == 0 && colon == 0) {
        Picker.Pattern = spec;
        Picker.Directory = WithBackslash(Picker.StartDirectory);
    } else if (backslash == spec.Length()) {
        // A directory alone gets the picker's fixed default mask, not the caller's: *.zip is meant,
        // though the song picker asks for *.MLD.
        Picker.Pattern = "*.zip";
        Picker.Directory = spec;
    } else if (backslash == 0 && colon == 2) {
        Picker.Pattern = spec.Copy(3);
        const String255 letter = UpperText(spec.Copy(1, 1));
        String255 current;
        // The drive goes in as a number, A as 65 - 64 = 1. If its current directory cannot be
        // read, the start directory is used.
        if (GetCurrentDirectory(static_cast<uint8_t>(letter.At(1) - 64), current) == 0)
            Picker.Directory = WithBackslash(current);
        else
            Picker.Directory = WithBackslash(Picker.StartDirectory);
    } else {
        // 12 characters hold the longest DOS name: 8, the dot and 3.
        Picker.Pattern = spec.Copy(backslash + 1, 12);
        Picker.Directory = spec.Copy(1, backslash);
    }
}

void ScanDirectory() {
    Picker.EntryCount = 0;
    Picker.TotalBytes = 0;
    Picker.DirectoryCount = 0;
    // 0x37 removes the volume label bit (0x08) and the two unused high bits.
    const uint8_t mask = PickerSettings.AttributeMask & 0x37;
    const bool directoriesListed = PickerSettings.AllowDirectoryChange || PickerSettings.ReturnDirectories;
    if ((mask & DirectoryPass) && directoriesListed) {
        // Directories are searched with "*.*" because their names rarely fit a file pattern. A
        // mask of 0x37 gives this pass and then a file pass with 0x27, which lacks the directory
        // bit, so no directory is listed twice.
        ReadEntries("*.*", DirectoryPass);
        if (mask != DirectoryPass) ReadEntries(Picker.Pattern.View(), mask & 0x2F);
    } else {
        ReadEntries(Picker.Pattern.View(), mask & 0x2F);
    }
}

void FreeEntries() {
    FileEntry* entry = Picker.Head;
    while (entry != nullptr) {
        // The link is read before the release, since it lies in the record itself.
        FileEntry* next = NextEntry(entry);
        HeapRelease(entry);
        entry = next;
    }
    Picker.Head = nullptr;
    Picker.Tail = nullptr;
}

// Walks the links from one end, so the cost grows with the position. A position past the other end
// gives nullptr, which callers must check.
FileEntry* EntryAt(int position) {
    FileEntry* entry = Picker.Forward ? Picker.Head : Picker.Tail;
    for (int step = 1; step < position && entry != nullptr; ++step)
        entry = Picker.Forward ? NextEntry(entry) : PreviousEntry(entry);
    return entry;
}

String255 EntryName(int position) {
    const FileEntry* entry = EntryAt(position);
    return entry == nullptr ? String255() : NameOfEntry(*entry);
}

bool IsDirectory(const FileEntry& entry) { return (entry.Attr & DirectoryAttribute) != 0; }

String255 AttributeLetters(uint8_t attribute) {
    String255 letters = "    ";
    if (attribute & ReadOnlyAttribute) letters.Set(1, 'R');
    if (attribute & HiddenAttribute) letters.Set(2, 'H');
    if (attribute & SystemAttribute) letters.Set(3, 'S');
    if (attribute & ArchiveAttribute) letters.Set(4, 'A');
    return letters;
}

String255 EntryLine(const FileEntry& entry) {
    String255 line = FitLeft(NameOfEntry(entry), NameWidth, ' ');
    if (!Picker.Detailed) return line;
    line += FitRight(IsDirectory(entry) ? String255("<DIR>") : NumberText(entry.Size), SizeWidth, ' ');
    line += "    ";
    const DateTime time = UnpackTime(entry.Time);
    // A month outside 1 to 12 would index past the table, so its name is left out.
    if (time.Month >= 1 && time.Month <= 12) line += MonthNames[time.Month - 1];
    line += TwoDigits(time.Day, '0');
    line += ',';
    line += NumberText(time.Year);
    line += "    ";
    // 15:05 is shown as " 3:05p".
    const bool afternoon = time.Hour > 12;
    line += TwoDigits(afternoon ? time.Hour - 12 : time.Hour, ' ');
    line += ':';
    line += TwoDigits(time.Minute, '0');
    line += afternoon ? 'p' : 'a';
    line += "  ";
    line += AttributeLetters(entry.Attr);
    return line;
}
