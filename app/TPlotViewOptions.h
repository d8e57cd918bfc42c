#pragma once

// View options the main window shares with all of its curve plots, and the airway-pressure
// difference the Paw strip hands to the Pes strip within one drawing round.
struct TPlotViewOptions
{
    bool units = false;           // "Signal Name and Units"
    bool deltas = false;          // "Deltas"
    bool baydurQuotient = false;  // "ΔPes/ΔPaw"
    int co2Unit = 0;              // 0 mmHg, 1 kPa, 2 %
    double lastDeltaPaw = 0.0;
};
