// Moving the cursor: by column, line, page and word. Moves within a line leave the status line as
// it was; leaving the window pages it by ScrollStep lines.
#pragma once

void CursorLeft();
void CursorRight();
void LineUp();
void LineDown();
void PageUp();
void PageDown();
void WordLeft();
void WordRight();
void LineStart();
void LineEnd();
