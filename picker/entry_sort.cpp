/*
 * Sorts the listing in place by Picker.SortKey. SortEntries walks pairs of records a fixed gap
 * apart, asks OutOfOrder about each pair and lets SwapEntryData exchange the contents. The records
 * keep their places in the chain, so both walking pointers stay valid after a swap.
 */
#include "picker/entry_sort.h"

#include <utility>

namespace {

// By byte codes; a string that begins the other is the smaller.
template <std::size_t N>
int Compare(const PackedString<N>& a, const PackedString<N>& b) {
    const std::string_view left = a.View(), right = b.View();
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        // Compared as unsigned, so that codes above 127 come after the ASCII letters even where
        // char is signed.
        const auto l = static_cast<uint8_t>(left[i]), r = static_cast<uint8_t>(right[i]);
        if (l != r) return l < r ? -1 : 1;
    }
    return left.size() == right.size() ? 0 : left.size() < right.size() ? -1 : 1;
}

// True when, by Picker.SortKey, a must come after b. Any other key keeps every pair.
bool OutOfOrder(const FileEntry& a, const FileEntry& b) {
    // The comparisons are strict: if equal entries counted as out of order, they would be swapped
    // forever and the passes would not end.
    switch (Picker.SortKey) {
    case SortKeys::Dos: return a.Sequence > b.Sequence;
    case SortKeys::Name: {
        const int names = Compare(a.Name, b.Name);
        return names == 0 ? Compare(a.Ext, b.Ext) > 0 : names > 0;
    }
    case SortKeys::Ext: {
        const int extensions = Compare(a.Ext, b.Ext);
        return extensions == 0 ? Compare(a.Name, b.Name) > 0 : extensions > 0;
    }
    case SortKeys::Size: return a.Size > b.Size;
    // The comparison is signed, so a packed time with its top bit set comes before the others.
    case SortKeys::Time: return static_cast<int32_t>(a.Time) > static_cast<int32_t>(b.Time);
    default: return false;
    }
}

// A new data field in FileEntry must be swapped here too, or it would stay behind when its entry
// moves. Sequence travels along, which keeps the reading order recoverable.
void SwapEntryData(FileEntry& a, FileEntry& b) {
    std::swap(a.Name, b.Name);
    std::swap(a.Ext, b.Ext);
    std::swap(a.Attr, b.Attr);
    std::swap(a.Sequence, b.Sequence);
    std::swap(a.Size, b.Size);
    std::swap(a.Time, b.Time);
}

}  // namespace

// Ten entries are sorted with gaps 5, 2 and 1, and each gap is repeated until a pass swaps
// nothing. With fewer than two entries the gap starts at 0 and Head is not touched. EntryCount
// must match the linked records, or the walk would run off the chain.
void SortEntries() {
    const int count = Picker.EntryCount;
    for (int gap = count / 2; gap > 0; gap /= 2) {
        bool swapped = true;
        while (swapped) {
            swapped = false;
            FileEntry* a = Picker.Head;
            FileEntry* b = Picker.Head;
            for (int step = 0; step < gap; ++step) b = NextEntry(b);
            for (int k = 1; k <= count - gap; ++k) {
                // The pointers advance before the comparison, not after it, so b never steps past
                // the last record.
                if (k > 1) {
                    a = NextEntry(a);
                    b = NextEntry(b);
                }
                if (OutOfOrder(*a, *b)) {
                    SwapEntryData(*a, *b);
                    swapped = true;
                }
            }
        }
    }
}
