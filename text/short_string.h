// The short string of the programs: at most Capacity (up to 255) CP437 characters with their length
// in front, cut to the capacity on every assignment, as the length limits of paths, editor lines and
// song lines depend on it. Positions count from 1.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t Capacity = 255>
class ShortString {
    static_assert(Capacity >= 1 && Capacity <= 255, "a short string holds 1 to 255 characters");

public:
    ShortString() = default;
    ShortString(const char* text) { Assign(std::string_view(text)); }
    ShortString(std::string_view text) { Assign(text); }
    ShortString(const std::string& text) { Assign(std::string_view(text)); }
    template <std::size_t Other>
    ShortString(const ShortString<Other>& other) { Assign(other.View()); }

    template <std::size_t Other>
    ShortString& operator=(const ShortString<Other>& other) {
        Assign(other.View());
        return *this;
    }
    ShortString& operator=(std::string_view text) {
        Assign(text);
        return *this;
    }
    ShortString& operator=(const char* text) { return *this = std::string_view(text); }

    int Length() const { return Size; }
    bool Empty() const { return Size == 0; }
    static constexpr int MaxLength() { return static_cast<int>(Capacity); }

    // 1-based access; position 0 or past the end reads as 0.
    uint8_t At(int position) const {
        return position >= 1 && position <= Size ? static_cast<uint8_t>(Data[position - 1]) : 0;
    }
    void Set(int position, uint8_t character) {
        if (position >= 1 && position <= Size) Data[position - 1] = static_cast<char>(character);
    }

    std::string_view View() const { return std::string_view(Data, Size); }
    std::string Str() const { return std::string(Data, Size); }

    // count characters from position (1-based); out-of-range parts are left out.
    ShortString Copy(int position, int count = 255) const {
        if (position < 1) position = 1;
        if (position > Size || count <= 0) return ShortString();
        return ShortString(View().substr(position - 1, static_cast<std::size_t>(count)));
    }
    void Delete(int position, int count = 1) {
        if (position < 1 || position > Size || count <= 0) return;
        const int removed = std::min(count, Size - position + 1);
        std::memmove(Data + position - 1, Data + position - 1 + removed, Size - (position - 1) - removed);
        Size -= removed;
    }
    // Inserts before position; what passes the capacity falls off the end.
    void Insert(int position, std::string_view text) {
        if (position < 1) position = 1;
        if (position > Size + 1) position = Size + 1;
        std::string joined(View().substr(0, position - 1));
        joined += text;
        joined += View().substr(position - 1);
        Assign(joined);
    }
    void Append(std::string_view text) {
        const std::size_t room = Capacity - Size;
        const std::size_t taken = std::min(room, text.size());
        std::memcpy(Data + Size, text.data(), taken);
        Size += static_cast<int>(taken);
    }
    void Append(char character) { Append(std::string_view(&character, 1)); }
    // Position of the first occurrence of needle, 0 when there is none.
    int Find(std::string_view needle) const {
        const auto at = View().find(needle);
        return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
    }
    bool Contains(std::string_view needle) const { return Find(needle) != 0; }
    void Truncate(int length) { Size = std::clamp(length, 0, Size); }

    template <std::size_t Other>
    bool operator==(const ShortString<Other>& other) const { return View() == other.View(); }
    bool operator==(std::string_view text) const { return View() == text; }
    bool operator==(const char* text) const { return View() == std::string_view(text); }

    ShortString& operator+=(std::string_view text) {
        Append(text);
        return *this;
    }
    template <std::size_t Other>
    ShortString& operator+=(const ShortString<Other>& other) {
        Append(other.View());
        return *this;
    }
    ShortString& operator+=(char character) {
        Append(character);
        return *this;
    }

private:
    void Assign(std::string_view text) {
        Size = static_cast<int>(std::min(text.size(), Capacity));
        std::memcpy(Data, text.data(), static_cast<std::size_t>(Size));
    }

    int Size = 0;
    char Data[Capacity] = {};
};

using String255 = ShortString<255>;
