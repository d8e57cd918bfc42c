#pragma once
#include <functional>
#include <string>

// What the acquisition workers hand to the GUI thread. The main window implements it with queued
// calls: every method returns at once and the GUI thread applies the calls in the order given.
class IAcquisitionView
{
public:
    virtual ~IAcquisitionView() = default;
    // Status-bar panel 0..6.
    virtual void SetStatusText(int panel, const std::string& text) = 0;
    virtual void SetStartEnabled(bool enabled) = 0;
    // Enables Start unless a recording runs unpaused.
    virtual void EnableStartButton() = 0;
    virtual void AutoStartIfConfigured() = 0;
    // Asks whether the acquisition goes on with a different monitor; answer(true) is Yes. answer may
    // be called from any thread, also after the asking worker has stopped waiting.
    virtual void AskDifferentDevice(std::function<void(bool)> answer) = 0;
};
