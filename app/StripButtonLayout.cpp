#include "app/StripButtonLayout.h"

#include <algorithm>

StripButtonLayout StripButtonLayout::For(int panelHeight, int buttonHeight)
{
    StripButtonLayout l;
    l.rows = std::clamp(panelHeight / std::max(1, buttonHeight), 1, kDesignRows);
    l.columns = (kButtons + l.rows - 1) / l.rows;
    return l;
}

StripButtonLayout::Cell StripButtonLayout::CellOf(int b) const
{
    // The designed grid read down its columns: up, down, autoscale, then plus, minus, reset.
    const int designRow = b / 2, designColumn = b % 2;
    const int k = designColumn * kDesignRows + designRow;
    if (rows == kDesignRows)
        return {k % kDesignRows, k / kDesignRows};
    return {k / columns, k % columns};
}
