#pragma once

// The monitor's device type 1..9 selects the frame layout, the size of one link read and the
// flow and pressure scales (counts per l/min and per cmH2O). Outside 1..9 every query gives 0/false.
class DeviceType
{
public:
    static constexpr int kNotAnnounced = -1;
    // Values in force before any device has announced itself.
    static constexpr int kInitialReadUnit = 17;
    static constexpr double kInitialFlowScale = 2.0;
    static constexpr double kInitialPressureScale = 8.0;

    static bool IsKnown(int type) { return type >= 1 && type <= 9; }
    static int ReadUnit(int type);
    static int FrameSize(int type);
    static double FlowScale(int type);
    // Type 6 sets no pressure scale: the one in force stays.
    static bool SetsPressureScale(int type);
    static double PressureScale(int type);
    static bool HasPes(int type);
    static bool HasPga(int type);
    static bool HasExtra(int type);
};
