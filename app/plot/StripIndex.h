#pragma once

// The signal strips in construction and drawing order. A strip's kind decides its cursor unit and
// its part in the ΔPes/ΔPaw ratio: titles come from the settings file and may be renamed.
enum StripIndex { kFlow, kVolume, kPaw, kPes, kPtransp, kPga, kPdi, kCO2, kStripCount };
