#pragma once
#include <cstdint>
#include <string>

#include "acquisition/StudyFileWriter.h"
#include "app/AppCore.h"

// Tells the user of a study file that is not being written as it should: at once, in a box that
// waits for nobody and with the not-recorded mark in the caption, and in status-bar panel 4, whose
// text stays until the file is written whole again or a new study file is made; the CO2 sensor's
// texts and Stop do not take it away. A file cut by another program stays told until the next study:
// what it held is lost. Called on the reading thread under the study-packet lock, or
// on the GUI thread at Start and Stop: everything goes to the window as queued calls.
class StudyFileAlerts final : public StudyFileWriter::Status
{
public:
    static constexpr const char* kWriteFailed = "Study file write failed: ";
    static constexpr const char* kRemoved = "Study file removed: ";
    static constexpr const char* kCut = "Study file cut: ";
    static constexpr const char* kCaption = "Warning";

    explicit StudyFileAlerts(AppCore::Window& window);

    void StudyFileWriteFailed(const std::string& fileName) override;
    void StudyFileRemoved(const std::string& fileName) override;
    void StudyFileCut(const std::string& fileName, const std::string& newName, uint64_t firstSample) override;
    void StudyFileWrittenAgain(const std::string& fileName, uint64_t lostSamples, const std::string& newName) override;
    void StudyFileClosedIncomplete(const std::string& fileName, uint64_t lostSamples, bool noFile) override;
    void StudyFileClosedAfterCut(const std::string& fileName, const std::string& newName, uint64_t firstSample,
                                 uint64_t lostSamples) override;
    void StudyFileCreated(const std::string& fileName) override;

private:
    void Trouble(const std::string& panelText, const std::string& message);

    AppCore::Window& window;
    bool removed = false; // the trouble under way began with the file's removal
};
