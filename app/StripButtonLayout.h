#pragma once

// Where the six buttons of a strip's panel go. As designed, three rows of two: up and plus, down
// and minus, autoscale and reset. A strip too low for three rows of buttons tall enough for their
// glyphs gets two rows of three (up, down, autoscale over plus, minus, reset), and a lower one a
// single row: no button is squashed below its glyph or runs into the next.
struct StripButtonLayout
{
    static constexpr int kButtons = 6;
    static constexpr int kDesignRows = 3;

    struct Cell
    {
        int row, column;
        bool operator==(const Cell&) const = default;
    };

    // A panel of panelHeight pixels whose buttons need buttonHeight pixels each.
    static StripButtonLayout For(int panelHeight, int buttonHeight);
    // The cell of button b, counted in the panel's order: up, plus, down, minus, autoscale, reset.
    Cell CellOf(int b) const;

    int rows = kDesignRows;
    int columns = kButtons / kDesignRows;
    bool operator==(const StripButtonLayout&) const = default;
};
