/*
 * Runs a one-line edit: InputField lays out prompt and field, then loops on ReadKeyCode until a
 * key ends the input. A code is tested against FinishKeys first, then goes to ExtendedKey or
 * OrdinaryKey by KeyReader.LastKeyExtended; both change the one FieldEdit and answer with an
 * Outcome. The edit works on a copy of the value, which is stored back only on TakeEdit.
 * InitInputField gives the global InputSettings their defaults, and LastFieldKey tells the caller
 * which key ended the input.
 */
#include "toolkit/input_field.h"

#include <algorithm>

#include "platform/hardware/console.h"
#include "toolkit/key_reader.h"
#include "toolkit/screen_state.h"
#include "toolkit/screen_writer.h"
#include "platform/hardware/speaker.h"
#include "text/string_helpers.h"

InputSettingsRecord InputSettings;
uint8_t LastFieldKey = 0;

namespace {

constexpr int MaxValueLength = 80;
constexpr int LastColumn = 80;
constexpr uint8_t FallbackPosition = 2;
constexpr uint16_t BeepHz = 500;
constexpr uint32_t BeepMs = 50;

enum class Outcome { Editing, TakeEdit, KeepValue };

// Position stays between 1 and the smaller of Width and Text.Length() + 1, and Text never grows
// longer than Width; the key handlers rely on both and must keep them.
struct FieldEdit {
    int Column = 1;  // of the field, after the prompt
    int Row = 1;
    int Width = 1;
    String255 Text;
    int Position = 1;  // within the field, 1 to Width
    bool Insert = false;
    bool FirstKey = true;
};

// The error beep, when BeepOnError is on.
void FieldBeep() {
    if (!InputSettings.BeepOnError) return;
    StartTone(BeepHz);
    DelayMs(BeepMs);
    StopTone();
}

void PlaceFieldCursor(const FieldEdit& edit) { SetCursorAt(edit.Column + edit.Position - 1, edit.Row); }

void ShowModeCursor(const FieldEdit& edit) {
    if (edit.Insert)
        InsertCursor();
    else
        NormalCursor();
}

// A text longer than the field is written in full: after Esc the old value is shown whole.
void WriteField(const FieldEdit& edit, const String255& text) {
    String255 shown = text;
    // Padding up to Width also overwrites the cell that a deletion has freed; without it the old
    // last character would stay on the screen.
    if (shown.Length() < edit.Width) shown = FitLeft(text, static_cast<uint8_t>(edit.Width), InputSettings.PadChar);
    PutColouredText(static_cast<uint8_t>(edit.Column), static_cast<uint8_t>(edit.Row), InputSettings.FieldFore,
                    InputSettings.FieldBack, shown);
}

void Draw(const FieldEdit& edit) {
    WriteField(edit, edit.Text);
    PlaceFieldCursor(edit);
}

// With a Width of 8, a text of 3 characters gives 4, the first free cell; a full text gives 8, so
// the cursor stays on the last character instead of leaving the field.
int EndPosition(const FieldEdit& edit) {
    return edit.Text.Length() < edit.Width ? edit.Text.Length() + 1 : edit.Width;
}

void PutCharacter(FieldEdit& edit, uint8_t character) {
    const char typedCharacter = static_cast<char>(character);
    const std::string_view typed(&typedCharacter, 1);
    if (edit.Insert) {
        // In insert mode a full field drops the character without a beep.
        if (edit.Text.Length() < edit.Width) {
            edit.Text.Insert(edit.Position, typed);
            if (edit.Position < edit.Width) ++edit.Position;
        }
    } else {
        // Just past the end of the text Delete does nothing and Insert appends, so typeover
        // lengthens the text too. In the last cell Position stays put, and each further character
        // replaces the one before.
        edit.Text.Delete(edit.Position);
        edit.Text.Insert(edit.Position, typed);
        if (edit.Position < edit.Width) ++edit.Position;
    }
    Draw(edit);
}

// Codes from 128 up also occur as typed characters: 130 is the mouse moving left here, but an
// accented letter when LastKeyExtended is false. That flag, not the code, decides which handler is
// called.
Outcome ExtendedKey(FieldEdit& edit, uint8_t code) {
    switch (code) {
    case KeyCode::Right:
    case KeyCode::MouseRight:
        // The cursor may stand one cell past the text, where the next character is appended, but
        // no further: Insert would pull the character back to the end of the text and the cursor
        // would no longer match it.
        if (edit.Position < edit.Width && edit.Position <= edit.Text.Length()) ++edit.Position;
        PlaceFieldCursor(edit);
        break;
    case KeyCode::Left:
    case KeyCode::MouseLeft:
        if (edit.Position > 1) --edit.Position;
        PlaceFieldCursor(edit);
        break;
    case KeyCode::Home:
        edit.Position = 1;
        PlaceFieldCursor(edit);
        break;
    case KeyCode::End:
        if (edit.Position < edit.Width) edit.Position = EndPosition(edit);
        PlaceFieldCursor(edit);
        break;
    case KeyCode::Ins:
        edit.Insert = !edit.Insert;
        ShowModeCursor(edit);
        break;
    case KeyCode::Del:
        if (edit.Position <= edit.Text.Length()) {
            edit.Text.Delete(edit.Position);
            Draw(edit);
        }
        break;
    case KeyCode::AltD:  // clears the field
        edit.Text = "";
        edit.Position = 1;
        Draw(edit);
        break;
    case KeyCode::RightButton:
        if (InputSettings.EscAllowed) return Outcome::KeepValue;
        FieldBeep();
        break;
    case KeyCode::LeftButton:
        return Outcome::TakeEdit;
    // Vertical mouse movement means nothing in a single line; these cases keep it from reaching
    // the beep below.
    case KeyCode::MouseUp:
    case KeyCode::MouseDown:
        break;
    default:
        FieldBeep();
        break;
    }
    return Outcome::Editing;
}

Outcome OrdinaryKey(FieldEdit& edit, uint8_t character) {
    switch (character) {
    case KeyCode::Backspace:
        if (edit.Position > 1) {
            // Stepping back first makes Delete take the character that was left of the cursor.
            --edit.Position;
            edit.Text.Delete(edit.Position);
            Draw(edit);
        }
        return Outcome::Editing;
    // Reached only when Enter has been taken out of FinishKeys; it ends the input all the same.
    case KeyCode::Enter:
        return Outcome::TakeEdit;
    case KeyCode::Esc:
        if (InputSettings.EscAllowed) return Outcome::KeepValue;
        FieldBeep();
        return Outcome::Editing;
    case 'N':
    case 'Y':
        // N and Y never clear the value, not even as the first key.
        PutCharacter(edit, character);
        return Outcome::Editing;
    default:
        break;
    }
    if (character < 32) return Outcome::Editing;  // other control characters mean nothing here
    // This comes after the control character test, so a stray control key pressed first does not
    // wipe the value.
    if (edit.FirstKey && InputSettings.FirstKeyClears) {
        edit.Text = "";
        edit.Position = 1;
        Draw(edit);
    }
    PutCharacter(edit, character);
    return Outcome::Editing;
}

}  // namespace

void InitInputField() {
    InputSettings = InputSettingsRecord{};
    InputSettings.PadChar = 250;  // a small centred dot
    InputSettings.EscAllowed = true;
    InputSettings.BeepOnError = true;
    InputSettings.StartInsert = false;
    InputSettings.CursorAtStart = false;
    InputSettings.FirstKeyClears = false;
    InputSettings.FieldFore = Colour::Black;
    InputSettings.FieldBack = Colour::LightGrey;
    InputSettings.PromptFore = Colour::White;
    InputSettings.PromptBack = Colour::Black;
    InputSettings.FinishKeys.reset();
    InputSettings.FinishKeys.set(KeyCode::Enter);
    InputSettings.FinishKeys.set(KeyCode::LeftButton);
    LastFieldKey = 0;
}

void InputField(uint8_t column, uint8_t row, uint8_t width, const String255& prompt, String255& value) {
    value = UpperText(value).Copy(1, MaxValueLength);

    const String255 shownPrompt = prompt.Copy(1, MaxValueLength);
    const int promptLength = shownPrompt.Length();
    FieldEdit edit;
    edit.Width = std::clamp<int>(width, 1, MaxValueLength);
    int left = column;
    edit.Row = row;
    if (edit.Row < 1 || edit.Row > ScreenState.ScreenRows) edit.Row = FallbackPosition;
    if (left == 0) left = FallbackPosition;
    // With column 70, a prompt of 10 and a width of 20 the sum is 100, so left becomes 81 - 31 =
    // 50: the prompt takes columns 50 to 59 and the field 60 to 79.
    if (left + promptLength + edit.Width > LastColumn) left = LastColumn + 1 - (promptLength + edit.Width + 1);
    left = std::max(left, 1);
    if (!shownPrompt.Empty())
        PutColouredText(static_cast<uint8_t>(left), static_cast<uint8_t>(edit.Row), InputSettings.PromptFore,
                        InputSettings.PromptBack, shownPrompt);
    edit.Column = left + promptLength;

    // Only the part that fits is edited, so taking the edit also drops what a longer value had
    // beyond Width.
    edit.Text = value.Copy(1, edit.Width);
    edit.Position = InputSettings.CursorAtStart ? 1 : EndPosition(edit);
    edit.Insert = InputSettings.StartInsert;
    // Must be read before the field changes the cursor's shape and place, as both are put back
    // from it at the end.
    const CursorState saved = ReadCursor();
    ShowModeCursor(edit);
    Draw(edit);
    edit.FirstKey = true;

    uint8_t code = 0;
    Outcome outcome = Outcome::Editing;
    while (outcome == Outcome::Editing) {
        // Upper-casing touches only a to z, so the mouse and extended codes, all from 128 up, pass
        // unchanged. FinishKeys is therefore tested with capitals: a lower-case letter in the set
        // would never match.
        code = UpperCharacter(ReadKeyCode());
        // Before anything else and whatever LastKeyExtended says: a typed character in the set ends too.
        if (InputSettings.FinishKeys.test(code))
            outcome = code == KeyCode::Esc ? Outcome::KeepValue : Outcome::TakeEdit;
        else if (KeyReader.LastKeyExtended)
            outcome = ExtendedKey(edit, code);
        else
            outcome = OrdinaryKey(edit, code);
        // Any first key uses up the chance to clear: after an arrow key, the next character edits
        // the value instead of replacing it.
        edit.FirstKey = false;
    }
    if (outcome == Outcome::TakeEdit) value = edit.Text;

    LastFieldKey = code;
    WriteField(edit, value);
    SetCursorAt(saved.Column, saved.Row);
    SetCursorShape(saved.Start, saved.End);
}
