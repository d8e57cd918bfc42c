/*
 * Answers every device-type query from one constant row per type: RowOf picks kRows[type - 1] for
 * types 1..9 and the all-zero kNone row otherwise, so each accessor is a single field read and an
 * unknown type yields 0 or false.
 */
#include "acquisition/DeviceType.h"

namespace {

struct Row
{
    int readUnit;
    int frameSize;
    double flowScale;
    double pressureScale; // 0: keeps the scale in force
    bool pes;
    bool pga;
    bool extra;
};

constexpr Row kRows[9] = {
    {11, 11, 2, 2, false, false, false},
    {13, 11, 2, 8, false, false, false},
    {13, 13, 2, 8, true, false, false},
    {13, 13, 16, 16, true, false, false},
    {15, 15, 16, 16, true, true, false},
    {13, 13, 16, 0, true, false, false},
    {15, 15, 16, 16, true, true, false},
    {15, 15, 64, 16, true, true, false},
    {17, 17, 16, 16, true, true, true},
};

constexpr Row kNone = {0, 0, 0, 0, false, false, false};

// IsKnown is checked first, so a type of 0 or 10 never indexes outside the nine rows.
const Row& RowOf(int type) { return DeviceType::IsKnown(type) ? kRows[type - 1] : kNone; }

} // namespace

int DeviceType::ReadUnit(int type) { return RowOf(type).readUnit; }
int DeviceType::FrameSize(int type) { return RowOf(type).frameSize; }
double DeviceType::FlowScale(int type) { return RowOf(type).flowScale; }
// Among the nine rows only type 6 holds a zero pressure scale, so it alone of the known types
// reports false here.
bool DeviceType::SetsPressureScale(int type) { return RowOf(type).pressureScale != 0; }
double DeviceType::PressureScale(int type) { return RowOf(type).pressureScale; }
bool DeviceType::HasPes(int type) { return RowOf(type).pes; }
bool DeviceType::HasPga(int type) { return RowOf(type).pga; }
bool DeviceType::HasExtra(int type) { return RowOf(type).extra; }
