#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/StudyFileStatus.h"
#include "acquisition/StudyFileWriter.h"
#include "app/AppCore.h"

// Tells the user of a study file that is not being written as it should: at once, in a box that
// waits for nobody, and in status-bar panel 4, whose text stays until the trouble is over or a new
// study file is made; the CO2 sensor's texts and Stop do not take it away. While the study is not
// being recorded (writes fail, its file was removed, its disk does not answer, or it was cut and
// no file beside it could be made yet) the caption has the not-recorded mark. A file cut by another
// program stays told until the next study: what it held is another program's. Called on the study
// file's thread and its watch, or on the GUI thread: everything goes to the window as queued calls.
class StudyFileAlerts final : public StudyFileStatus
{
public:
    static constexpr const char* kWriteFailed = "Study file write failed: ";
    static constexpr const char* kRemoved = "Study file removed: ";
    static constexpr const char* kCut = "Study file cut: ";
    static constexpr const char* kChanged = "Study file changed: ";
    static constexpr const char* kNotAnswering = "Study file not answering: ";
    static constexpr const char* kCaption = "Warning";
    // The quit box's button that ends the program without waiting.
    static constexpr const char* kQuitNow = "Quit now";

    explicit StudyFileAlerts(AppCore::Window& window);

    // What a quit waits for, told while it waits.
    static std::string QuitWaitText(const StudyFileWriter::Backlog& backlog);

    void StudyFileWriteFailed(const std::string& fileName) override;
    void StudyFileRemoved(const std::string& fileName) override;
    void StudyFileCut(const std::string& fileName, StudyFile::Fate how, const std::string& newName,
                      uint64_t firstSample) override;
    void StudyFileWrittenAgain(const std::string& fileName, uint64_t lostSamples, const std::string& newName) override;
    void StudyFileClosedIncomplete(const std::string& fileName, uint64_t lostSamples) override;
    void StudyFileHeld(const std::string& fileName, uint64_t roomNeeded) override;
    void StudyFileHeldWritten(const std::string& fileName, const std::string& newName) override;
    void StudyFileClosedAfterCut(const std::string& fileName, const std::string& newName, uint64_t firstSample,
                                 uint64_t lostSamples) override;
    void StudyFileCutBeforeStop(const std::string& fileName, StudyFile::Fate how) override;
    void StudyFileCreated(const std::string& fileName, const std::string& wantedName) override;
    void StudyFileNotAnswering(const std::string& fileName, int seconds) override;
    void StudyFileAnswersAgain(const std::string& fileName, int seconds, uint64_t heldSamples,
                               uint64_t lostSamples) override;

private:
    enum class Kind { Failed, Removed, Cut, Stalled };
    struct Trouble
    {
        Kind kind;
        std::string fileName;
        std::string panelText;
        bool notRecorded; // the caption's mark
    };

    // A trouble begins (or is told again) and shows in the panel and the caption.
    void Begin(Kind kind, const std::string& fileName, const std::string& panelText, bool notRecorded);
    // Troubles of that kind are over.
    void End(Kind kind);
    bool Has(Kind kind) const;
    void Show();

    AppCore::Window& window;
    std::mutex lock;
    std::vector<Trouble> troubles; // oldest first; the newest is in the panel
};
