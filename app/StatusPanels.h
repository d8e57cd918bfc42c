#pragma once

// The seven panels of the main window's status bar, left to right.
enum StatusPanel : int
{
    kSerialNumberPanel = 0, // the USB serial bridge's serial number
    kLinkPanel = 1,         // search and link state; the elapsed time while recording
    kTimeScalePanel = 2,    // "%dp/s"
    kMonitorPortPanel = 3,  // the monitor's serial port; the review program's load and export texts
    kCapnographPanel = 4,   // the CO2 sensor's port or its loss; study-file write failures
    kCo2StatusPanel = 5,    // the CO2 sensor's status
    kNoticePanel = 6,       // firmware and program-version notices
    kStatusPanelCount = 7,
};
