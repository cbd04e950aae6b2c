// Compares the screen, cell by cell, with pieces of text in their attributes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/testhost/scripted_host.h"

struct Piece {
    std::string Text;
    uint8_t Attribute;
};

// The row from column 1 must hold the pieces one after another; what follows is blank.
inline void ExpectRow(const ScriptedHost& host, int row, const std::vector<Piece>& pieces) {
    int column = 1;
    for (const Piece& piece : pieces) {
        for (const char c : piece.Text) {
            EXPECT_EQ(host.CharAt(column, row), static_cast<uint8_t>(c)) << "row " << row << " column " << column;
            EXPECT_EQ(host.AttrAt(column, row), piece.Attribute) << "row " << row << " column " << column;
            ++column;
        }
    }
    for (; column <= 80; ++column)
        EXPECT_EQ(host.CharAt(column, row), ' ') << "row " << row << " column " << column;
}

// The cells from (column, row) on must hold the text in one attribute.
inline void ExpectCells(const ScriptedHost& host, int column, int row, std::string_view text, uint8_t attribute) {
    for (const char c : text) {
        EXPECT_EQ(host.CharAt(column, row), static_cast<uint8_t>(c)) << "column " << column << " row " << row;
        EXPECT_EQ(host.AttrAt(column, row), attribute) << "column " << column << " row " << row;
        ++column;
    }
}
