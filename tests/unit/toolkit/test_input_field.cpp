/*
 * Drives InputField with scripted keys and mouse events and checks the returned value, the ending
 * key, the cells, the cursor and the beeps. Small scripts are joined with +, Schedule gives their
 * events times, and RunField starts the modules, applies a test's settings and calls the field
 * inside host.Run. The tests then read the FieldResult and the host, whose screen and tones remain
 * after the run. InputSettings, KeyReader and CursorTrail are shared by the tests, so each run
 * sets them up again before the field is called.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "editor/song_editor.h"
#include "platform/hardware/scan_codes.h"
#include "platform/testhost/scripted_host.h"
#include "toolkit/input_field.h"
#include "toolkit/key_reader.h"
#include "toolkit/screen_state.h"
#include "toolkit/screen_writer.h"
#include "text/string_helpers.h"

namespace {

// Input, one event after another; a button's press and release come together, as a click.
using Script = std::vector<InputEvent>;

// The left side is taken by value and extended, so the shared constants such as Enter are never
// changed by joining.
Script operator+(Script first, const Script& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}
Script Typed(std::string_view text) {
    Script script;
    for (const char c : text) {
        // Through uint8_t, so that a character above 127 does not turn into a negative code.
        const auto character = static_cast<uint8_t>(c);
        script.push_back(InputEvent::Key(character, ScanCodeOfCharacter(character)));
    }
    return script;
}
Script Key(uint8_t character, uint8_t scanCode) { return {InputEvent::Key(character, scanCode)}; }
// Extended keys have no character: the PC keyboard reports 0 and the scan code tells them apart.
Script Extended(uint8_t scanCode) { return Key(0, scanCode); }
Script Move(int right, int down) {
    return {InputEvent::Move(static_cast<int16_t>(right), static_cast<int16_t>(down))};
}
// Press and release are two events, but Schedule gives both the same time.
Script Click(uint8_t button) { return {InputEvent::Press(button, true), InputEvent::Press(button, false)}; }

// These scripts must stay above EditCases, which is built from them: globals in one source file
// are initialised in the order of their definition, and a table placed earlier would join empty
// scripts.
const Script Enter = Key(13, Scan::Enter);
const Script Esc = Key(27, Scan::Esc);
const Script Backspace = Key(8, Scan::Backspace);
const Script Tab = Key(9, Scan::Tab);
const Script Home = Extended(Scan::Home), End = Extended(Scan::End);
const Script Left = Extended(Scan::Left), Right = Extended(Scan::Right);
const Script Ins = Extended(Scan::Ins), Del = Extended(Scan::Del);
const Script AltD = Extended(Scan::D), F1 = Extended(Scan::F1);
// With the key reader's thresholds of 1 from the parked pointer.
const Script MouseUp = Move(0, -1), MouseDown = Move(0, 3), MouseLeft = Move(-1, 0), MouseRight = Move(3, 0);
const Script LeftButton = Click(0), RightButton = Click(1);

// The first event comes at 300 ms and each later one 300 ms after the one before, except a
// release, which keeps the time of its press. Typed("x") + LeftButton thus gives 300 for the key
// and 600 for both halves of the click.
void Schedule(ScriptedHost& host, const Script& script) {
    int64_t at = 0;
    for (const InputEvent& event : script) {
        // Far enough apart that a button's pause is over before the next event.
        const bool release = event.What == InputEvent::Kind::MouseButton && !event.Pressed;
        if (!release) at += 300;
        switch (event.What) {
        case InputEvent::Kind::Key: host.KeyAt(at, event.Character, event.ScanCode); break;
        case InputEvent::Kind::MouseMove: host.MoveAt(at, event.CellsRight, event.CellsDown); break;
        case InputEvent::Kind::MouseButton: host.ButtonAt(at, event.Button, event.Pressed); break;
        case InputEvent::Kind::MouseWheel: host.WheelAt(at, event.WheelNotches); break;
        case InputEvent::Kind::KeyRelease:
        case InputEvent::Kind::FocusLost: host.EventAt(at, event); break;
        }
    }
}

// The defaults put a field of 10 cells at column 11 of row 5, without prompt or value.
struct FieldCall {
    uint8_t Column = 11, Row = 5, Width = 10;
    std::string Prompt;
    std::string Value;
};

struct FieldResult {
    std::string Value;
    uint8_t Key = 0;
    std::vector<CursorState> CursorBeforeKeys;  // as the field left it when each key was read
    CursorState CursorAfter;
};

// Outside RunField because the key hook captures nothing and can reach only variables like this.
// RunField empties it at the start and copies it into the result at the end.
std::vector<CursorState> CursorTrail;

// The field on a fresh machine started as melodium starts, with the cursor at (5, 20) in the shape
// 3 to 9 (or hidden) before the call.
FieldResult RunField(ScriptedHost& host, const FieldCall& call, const Script& script,
                     const std::function<void()>& settings = {}, bool hiddenBefore = false) {
    // Before Run, as the field waits for these events inside it and the script has to end the
    // field.
    Schedule(host, script);
    FieldResult result;
    CursorTrail.clear();
    host.Run([&] {
        InitKeyReader();
        InitStringHelpers();
        InitScreenWriter();
        InitScreenState();
        InitInputField();
        // After InitInputField, which puts the defaults into InputSettings and would otherwise
        // undo what the test chose.
        if (settings) settings();
        // Notes the cursor for each key the field reads, mouse moves turned into keys included,
        // and leaves the key as it is.
        KeyReader.AfterKeyHook = [](uint8_t&) { CursorTrail.push_back(ReadCursor()); };
        // A place and shape unlike those the field uses, so that CursorIsGivenBackAfterwards can
        // tell whether they were restored.
        PlaceCursor(5, 20);
        if (hiddenBefore)
            HideCursor();
        else
            SetCursorShape(3, 9);
        // The field edits this variable in place; the result takes its copy after the call.
        String255 value = call.Value;
        InputField(call.Column, call.Row, call.Width, call.Prompt, value);
        result.Value = value.Str();
        result.Key = LastFieldKey;
        result.CursorAfter = ReadCursor();
    });
    result.CursorBeforeKeys = CursorTrail;
    return result;
}

FieldResult RunField(const FieldCall& call, const Script& script, const std::function<void()>& settings = {}) {
    ScriptedHost host;
    return RunField(host, call, script, settings);
}

// Replaces the whole record, so no default remains beside the preset.
void EditorPreset() { InputSettings = EditorFieldPreset; }

std::string Cells(const ScriptedHost& host, int column, int row, int count) {
    std::string text;
    for (int c = column; c < column + count; ++c) text += static_cast<char>(host.CharAt(c, row));
    return text;
}
void ExpectAttributes(const ScriptedHost& host, int column, int row, int count, uint8_t attribute) {
    for (int c = column; c < column + count; ++c)
        EXPECT_EQ(host.AttrAt(c, row), attribute) << "column " << c << " row " << row;
}
// '\xFA' is 250, the default PadChar that DefaultSettings checks.
std::string Pads(int count) { return std::string(count, '\xFA'); }

// Turns screen columns into positions in the field, counted from 1: column 13 in a field at column
// 11 is position 3.
std::vector<int> PositionsBeforeKeys(const FieldResult& result, int fieldColumn) {
    std::vector<int> positions;
    for (const CursorState& cursor : result.CursorBeforeKeys) positions.push_back(cursor.Column - fieldColumn + 1);
    return positions;
}

TEST(InputField, DefaultSettings) {
    ScriptedHost host;
    host.Run(InitInputField);
    EXPECT_EQ(InputSettings.PadChar, 250);
    EXPECT_TRUE(InputSettings.EscAllowed);
    EXPECT_TRUE(InputSettings.BeepOnError);
    EXPECT_FALSE(InputSettings.StartInsert);
    EXPECT_FALSE(InputSettings.CursorAtStart);
    EXPECT_FALSE(InputSettings.FirstKeyClears);
    EXPECT_EQ(InputSettings.FieldFore, 0);
    EXPECT_EQ(InputSettings.FieldBack, 7);
    EXPECT_EQ(InputSettings.PromptFore, 15);
    EXPECT_EQ(InputSettings.PromptBack, 0);
    // Besides Enter, 133 ends the field, the key that a left click gives. Esc is missing from the
    // set because EscAllowed governs it.
    std::bitset<256> finish;
    finish.set(13);
    finish.set(133);
    EXPECT_EQ(InputSettings.FinishKeys, finish);
}

TEST(InputField, EditorsPreset) {
    // White on blue after a yellow prompt, inserting at the first character, which replaces the
    // answer; Enter and Esc end it.
    std::bitset<256> finish;
    finish.set(13);
    finish.set(27);
    const InputSettingsRecord designed{.PadChar = 250, .EscAllowed = true, .BeepOnError = true, .StartInsert = true,
                                       .CursorAtStart = true, .FirstKeyClears = true, .FieldFore = 15, .FieldBack = 1,
                                       .PromptFore = 14, .PromptBack = 0, .FinishKeys = finish};
    EXPECT_EQ(EditorFieldPreset, designed);
}

TEST(InputField, EditorsFieldFollowsItsPrompt) {
    ScriptedHost host;
    const std::string prompt = "Edit which file (Hit enter for directory) :";
    // The columns below rest on this length: a prompt in columns 1 to 43 puts the field at 44, and
    // its 12 cells end at 55, so column 56 must be untouched.
    ASSERT_EQ(prompt.size(), 43u);
    const FieldResult result = RunField(host, {1, 13, 12, prompt, ""}, Typed("song") + Enter, EditorPreset);
    EXPECT_EQ(result.Value, "SONG");
    EXPECT_EQ(result.Key, 13);
    EXPECT_EQ(Cells(host, 1, 13, 43), prompt);
    ExpectAttributes(host, 1, 13, 43, 0x0E);
    EXPECT_EQ(Cells(host, 44, 13, 12), "SONG" + Pads(8));
    // The background is the high half of an attribute and the foreground the low one: 1 and 15
    // make 0x1F, as 0 and 14 make 0x0E for the prompt.
    ExpectAttributes(host, 44, 13, 12, 0x1F);
    EXPECT_EQ(host.CharAt(56, 13), ' ');
    EXPECT_EQ(host.AttrAt(56, 13), 0x07);
    // One for each of the four letters and one for Enter.
    ASSERT_EQ(result.CursorBeforeKeys.size(), 5u);
    EXPECT_EQ(PositionsBeforeKeys(result, 44), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(result.CursorBeforeKeys[0].Row, 13);
    EXPECT_EQ(result.CursorBeforeKeys[0].Start, 4);  // the insert shape of a colour screen
    EXPECT_EQ(result.CursorBeforeKeys[0].End, 7);
}

struct LayoutCase {
    FieldCall Call;
    int PromptColumn, Row, FieldColumn;
};

// If column, prompt length and width add up to more than 80, the start moves left to 80 minus
// prompt and width. Column 70 with "AB" and width 10 gives 82, so the prompt starts at 80 - 2 - 10
// = 68, the field at 70, and its last cell is 79. With "A" at 69 the sum is exactly 80 and nothing
// moves.
TEST(InputField, LayoutOfPromptAndField) {
    const LayoutCase cases[] = {
        {{5, 7, 10, "", ""}, 5, 7, 5},          // an empty prompt: the field at the column
        {{70, 5, 20, "", ""}, 60, 5, 60},       // the span would pass column 80: it ends there
        {{70, 5, 10, "AB", ""}, 68, 5, 70},
        {{69, 5, 10, "A", ""}, 69, 5, 70},      // ends at column 80 already
        {{70, 5, 10, "A", ""}, 69, 5, 70},
        {{0, 5, 10, "", ""}, 2, 5, 2},          // column 0 becomes 2
        {{3, 0, 10, "P", ""}, 3, 2, 4},         // a row off the screen becomes 2
        {{3, 26, 10, "P", ""}, 3, 2, 4},
        {{3, 25, 10, "P", ""}, 3, 25, 4},
        {{1, 9, 5, std::string(90, 'Q'), ""}, 1, 9, 81},  // the prompt counts its first 80 only
    };
    for (const LayoutCase& c : cases) {
        ScriptedHost host;
        const FieldResult result = RunField(host, c.Call, Enter);
        const std::string label = std::to_string(c.Call.Column) + "," + std::to_string(c.Call.Row) + " " +
                                  c.Call.Prompt.substr(0, 2) + " width " + std::to_string(c.Call.Width);
        const int promptLength = std::min<int>(static_cast<int>(c.Call.Prompt.size()), 80);
        EXPECT_EQ(Cells(host, c.PromptColumn, c.Row, promptLength), c.Call.Prompt.substr(0, 80)) << label;
        ExpectAttributes(host, c.PromptColumn, c.Row, promptLength, 0x0F);
        // The prompt of 90 characters fills the row and puts the field at column 81, where there
        // are no cells to look at.
        if (c.FieldColumn <= 80) {
            EXPECT_EQ(Cells(host, c.FieldColumn, c.Row, c.Call.Width), Pads(c.Call.Width)) << label;
            ExpectAttributes(host, c.FieldColumn, c.Row, c.Call.Width, 0x70);
            ASSERT_EQ(result.CursorBeforeKeys.size(), 1u) << label;
            EXPECT_EQ(result.CursorBeforeKeys[0].Column, c.FieldColumn) << label;
            EXPECT_EQ(result.CursorBeforeKeys[0].Row, c.Row) << label;
        }
        if (c.PromptColumn > 1) {
            // The cells on either side must keep the attribute of the untouched screen, which
            // shows that nothing was painted outside the span.
            EXPECT_EQ(host.AttrAt(c.PromptColumn - 1, c.Row), 0x07) << label;
        }
        const int after = c.FieldColumn + c.Call.Width;
        if (after <= 80) {
            EXPECT_EQ(host.AttrAt(after, c.Row), 0x07) << label;
        }
    }
}

// Value is what the field starts with and Result what it returns; EndKey is LastFieldKey
// afterwards. Empty Settings leave the defaults in force.
struct EditCase {
    const char* Name;
    std::string Value;
    uint8_t Width;
    std::function<void()> Settings;
    Script Keys;
    std::string Result;
    uint8_t EndKey;
    int Beeps;
};

void FirstKeyClears() { InputSettings.FirstKeyClears = true; }
void StartInsert() { InputSettings.StartInsert = true; }
void NoEsc() { InputSettings.EscAllowed = false; }
void NoEscNoBeep() {
    InputSettings.EscAllowed = false;
    InputSettings.BeepOnError = false;
}
// Esc is not allowed as a way out but is a finishing key, and that is enough to end the field; the
// typed text is still given up.
void EscFinishes() {
    InputSettings.EscAllowed = false;
    InputSettings.FinishKeys.set(27);
}
// Takes 133 out of the set, to show that a left click ends the field even so.
void OnlyEnterFinishes() {
    InputSettings.FinishKeys.reset();
    InputSettings.FinishKeys.set(13);
}

void PrintTo(const EditCase& editCase, std::ostream* out) { *out << editCase.Name; }

// Typing starts after the value and types over unless Ins or a setting says otherwise. InsToggles:
// Home, Ins and x make XABC with the cursor on A; Ins again and y replace the A, giving XYBC.
// MouseLeftAndRightMove: two steps left of the end is B, x makes AXC, one step right is the end,
// and y gives AXCY. Any first key uses up FirstKeyClears, even an ignored one. Esc and the right
// button return the old value, in upper case.
const std::vector<EditCase> EditCases = {
    {"TypedLettersBecomeUpperCase", "abc", 10, {}, Typed("d1z") + Enter, "ABCD1Z", 13, 0},
    {"FirstKeyClearsWithX", "ABC", 10, FirstKeyClears, Typed("x") + Enter, "X", 13, 0},
    {"FirstKeyClearsNotWithY", "ABC", 10, FirstKeyClears, Typed("y") + Enter, "ABCY", 13, 0},
    {"FirstKeyClearsNotWithN", "ABC", 10, FirstKeyClears, Typed("n") + Enter, "ABCN", 13, 0},
    {"FirstKeyClearsOnlyOnce", "ABC", 10, FirstKeyClears, Typed("12") + Enter, "12", 13, 0},
    {"MovingFirstNeverClears", "ABC", 10, FirstKeyClears, Home + Typed("x") + Enter, "XBC", 13, 0},
    {"AnIgnoredKeyIsAFirstKeyToo", "ABC", 10, FirstKeyClears, Tab + Typed("x") + Enter, "ABCX", 13, 0},
    {"ABeepedKeyIsAFirstKeyToo", "ABC", 10, FirstKeyClears, F1 + Typed("x") + Enter, "ABCX", 13, 1},
    {"WithoutFirstKeyClearsTypingAppends", "ABC", 10, {}, Typed("x") + Enter, "ABCX", 13, 0},
    {"InsertAtAFullFieldDropsSilently", "ABC", 3, StartInsert, Typed("xy") + Enter, "ABC", 13, 0},
    {"InsertInTheMiddle", "AC", 10, StartInsert, Left + Typed("b") + Enter, "ABC", 13, 0},
    {"TypeoverAtAFullFieldReplacesTheLast", "ABC", 3, {}, Typed("xy") + Enter, "ABY", 13, 0},
    {"TypeoverInTheMiddle", "ABC", 10, {}, Home + Typed("xy") + Enter, "XYC", 13, 0},
    {"InsToggles", "ABC", 10, {}, Home + Ins + Typed("x") + Ins + Typed("y") + Enter, "XYBC", 13, 0},
    {"BackspaceDeletesBefore", "ABC", 10, {}, Backspace + Enter, "AB", 13, 0},
    {"BackspaceAtTheStartDoesNothing", "ABC", 10, {}, Home + Backspace + Enter, "ABC", 13, 0},
    {"DelDeletesUnderTheCursor", "ABC", 10, {}, Home + Del + Enter, "BC", 13, 0},
    {"DelAfterTheTextDoesNothing", "ABC", 10, {}, Del + Enter, "ABC", 13, 0},
    {"AltDClears", "ABC", 10, {}, Left + AltD + Typed("x") + Enter, "X", 13, 0},
    {"EscKeepsTheValueUpperCased", "abc", 10, {}, Typed("x") + Esc, "ABC", 27, 0},
    {"EscNotAllowedBeepsAndGoesOn", "ABC", 10, NoEsc, Esc + Typed("x") + Enter, "ABCX", 13, 1},
    {"EscNotAllowedWithoutBeeps", "ABC", 10, NoEscNoBeep, Esc + Typed("x") + Enter, "ABCX", 13, 0},
    {"EscInFinishKeysEndsKeepingTheValue", "ABC", 10, EscFinishes, Typed("x") + Esc, "ABC", 27, 0},
    {"LongValueEnterReturnsTheCut", "ABCDEFGHIJ", 4, {}, Enter, "ABCD", 13, 0},
    {"LongValueEscReturnsItWhole", "abcdefghij", 4, {}, Esc, "ABCDEFGHIJ", 27, 0},
    {"ValueIsCutTo80", std::string(100, 'v'), 10, {}, Esc, std::string(80, 'V'), 27, 0},
    {"TypedCharacter133Finishes", "ABC", 10, {}, Typed("x") + Key(133, 0) + Typed("y"), "ABCX", 133, 0},
    {"TypedCharacter132IsText", "ABC", 10, {}, Key(132, 0) + Enter, "ABC\x84", 13, 0},
    {"ControlCharactersAreIgnored", "ABC", 10, {}, Tab + Key(1, 30) + Key(31, 0) + Enter, "ABC", 13, 0},
    {"UnknownExtendedKeysBeep", "ABC", 10, {}, F1 + Extended(Scan::Up) + Enter, "ABC", 13, 2},
    {"LeftButtonTakesTheEdit", "ABC", 10, {}, Typed("x") + LeftButton, "ABCX", 133, 0},
    {"LeftButtonTakesTheEditOutsideFinishKeys", "ABC", 10, OnlyEnterFinishes, Typed("x") + LeftButton, "ABCX", 133, 0},
    {"RightButtonKeepsTheValue", "ABC", 10, {}, Typed("x") + RightButton, "ABC", 132, 0},
    {"RightButtonWithoutEscBeeps", "ABC", 10, NoEsc, RightButton + Enter, "ABC", 13, 1},
    {"MouseUpAndDownDoNothing", "ABC", 10, {}, MouseUp + MouseDown + Typed("x") + Enter, "ABCX", 13, 0},
    {"MouseLeftAndRightMove", "ABC", 10, {}, MouseLeft + MouseLeft + Typed("x") + MouseRight + Typed("y") + Enter,
     "AXCY", 13, 0},
};

class InputFieldEditing : public ::testing::TestWithParam<EditCase> {};

TEST_P(InputFieldEditing, ReturnsTheValueAndTheEndingKey) {
    const EditCase& c = GetParam();
    ScriptedHost host;
    const FieldResult result = RunField(host, {11, 5, c.Width, "", c.Value}, c.Keys, c.Settings);
    EXPECT_EQ(result.Value, c.Result);
    EXPECT_EQ(result.Key, c.EndKey);
    // The host logs beeps as tones, so the count also proves that the silent cases made no sound.
    ASSERT_EQ(host.Tones().size(), static_cast<std::size_t>(c.Beeps));
    for (const PlayedTone& tone : host.Tones()) {
        EXPECT_EQ(tone.Hz, 500);
        EXPECT_EQ(tone.EndMs - tone.StartMs, 50);
    }
}

// Each Name becomes part of a test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, InputFieldEditing, ::testing::ValuesIn(EditCases),
                         [](const auto& editCase) { return std::string(editCase.param.Name); });

TEST(InputField, EscNotAllowedBeepsAt500HzFor50Ms) {
    ScriptedHost host;
    RunField(host, {11, 5, 10, "", "ABC"}, Esc + Enter, NoEsc);
    // Esc is the first event and comes at 300 ms, so the beep runs from 300 to 350, well before
    // Enter at 600.
    EXPECT_EQ(host.Tones(), (std::vector<PlayedTone>{{500, 2386, 300, 350}}));
}

// The cursor may stand one cell after the text, but not beyond the width. "AB" in 5 cells starts
// at 3, Home goes to 1, and Right leads to 2 and 3 and then stays; "ABCDE" in 5 cells stops at 5,
// on its last character.
TEST(InputField, CursorStopsAtTheLimits) {
    struct Case {
        const char* Name;
        std::string Value;
        uint8_t Width;
        Script Keys;
        std::vector<int> Positions;  // before each key
    };
    const Case cases[] = {
        {"RightStopsAfterTheText", "AB", 5, Home + Right + Right + Right + Enter, {3, 1, 2, 3, 3}},
        {"MouseRightStopsAfterTheText", "AB", 5, Home + MouseRight + MouseRight + MouseRight + Enter, {3, 1, 2, 3, 3}},
        {"RightStopsAtTheWidth", "ABCDE", 5, Home + End + Right + Enter, {5, 1, 5, 5}},
        {"EndOfAShortText", "AB", 5, Home + End + End + Enter, {3, 1, 3, 3}},
        {"LeftStopsAtTheStart", "AB", 5, Left + Left + Left + Enter, {3, 2, 1, 1}},
        {"TypeoverAtTheWidthStaysOnTheLast", "ABC", 3, Typed("xy") + Enter, {3, 3, 3}},
        {"LongValueStartsOnTheLastCell", "ABCDEFGHIJ", 4, Enter, {4}},
    };
    for (const Case& c : cases) {
        const FieldResult result = RunField({11, 5, c.Width, "", c.Value}, c.Keys);
        EXPECT_EQ(PositionsBeforeKeys(result, 11), c.Positions) << c.Name;
    }
}

// On leaving, the field is drawn again with the value it returns, so the screen and the caller
// agree.
TEST(InputField, FieldShowsTheEditThenTheReturnedValue) {
    {
        ScriptedHost host;
        RunField(host, {11, 5, 6, "", "ABC"}, Typed("xy") + Esc);
        EXPECT_EQ(Cells(host, 11, 5, 7), "ABC" + Pads(3) + " ");  // the old value after Esc
        ExpectAttributes(host, 11, 5, 6, 0x70);
    }
    {
        ScriptedHost host;
        RunField(host, {11, 5, 4, "", "ABCDEFGHIJ"}, Esc);
        // Esc returns the value uncut, and it is drawn past the 4 cells of the field, in the
        // field's colours through column 20.
        EXPECT_EQ(Cells(host, 11, 5, 11), "ABCDEFGHIJ ");  // written in full
        ExpectAttributes(host, 11, 5, 10, 0x70);
    }
    {
        ScriptedHost host;
        RunField(host, {11, 5, 4, "", "ABCDEFGHIJ"}, Enter);
        EXPECT_EQ(Cells(host, 11, 5, 5), "ABCD ");  // shown cut to the width
    }
    {
        ScriptedHost host;
        RunField(host, {11, 5, 6, "", "ABC"}, Typed("xyzw") + Enter);
        // The field is full after XYZ, so in typeover W replaces the Z in the last cell.
        EXPECT_EQ(Cells(host, 11, 5, 7), "ABCXYW ");
    }
}

TEST(InputField, CursorIsGivenBackAfterwards) {
    {
        ScriptedHost host;
        // The first entry is taken before Ins takes effect and the second after it, so the two
        // show the change of shape.
        const FieldResult result = RunField(host, {11, 5, 6, "", "ABC"}, Ins + Typed("x") + Enter);
        ASSERT_EQ(result.CursorBeforeKeys.size(), 3u);
        EXPECT_EQ(result.CursorBeforeKeys[0].Start, 6);  // typeover: the normal shape
        EXPECT_EQ(result.CursorBeforeKeys[1].Start, 4);  // Ins: the insert shape
        EXPECT_EQ(result.CursorAfter.Column, 5);
        EXPECT_EQ(result.CursorAfter.Row, 20);
        EXPECT_EQ(result.CursorAfter.Start, 3);
        EXPECT_EQ(result.CursorAfter.End, 9);
        // ReadCursor gives the program's view; the host is asked too, so that the cursor on the
        // machine itself is known to be back.
        EXPECT_EQ(host.CursorColumn(), 5);
        EXPECT_EQ(host.CursorRow(), 20);
    }
    {
        ScriptedHost host;
        const FieldResult result = RunField(host, {11, 5, 6, "", "ABC"}, Typed("x") + Esc, {}, true);
        // A hidden cursor reads as shape 0 to 0, and the field has to restore that instead of
        // showing a cursor of its own.
        EXPECT_EQ(result.CursorAfter.Start, 0);
        EXPECT_EQ(result.CursorAfter.End, 0);
        EXPECT_TRUE(host.CursorStart() & 0x20) << "a hidden cursor stays hidden";
        EXPECT_EQ(host.CursorColumn(), 5);
    }
}

TEST(InputField, MonochromeScreenShapes) {
    ScriptedHost host;
    // Set before RunField, since the modules start inside Run and find the adapter then.
    host.Config.Adapter = VideoAdapter::Mda;
    const FieldResult result = RunField(host, {11, 5, 6, "", ""}, Ins + Enter);
    ASSERT_EQ(result.CursorBeforeKeys.size(), 2u);
    // Monochrome text cells are taller, so the shapes start lower: 12 for typeover and 8 for
    // insert, against 6 and 4 on a colour screen.
    EXPECT_EQ(result.CursorBeforeKeys[0].Start, 12);
    EXPECT_EQ(result.CursorBeforeKeys[1].Start, 8);
    EXPECT_EQ(Cells(host, 11, 5, 6), Pads(6));
    ExpectAttributes(host, 11, 5, 6, 0x70);  // the same colours as on a colour screen
}

}  // namespace
