#pragma once
#include <functional>
#include <string>

#include "review/SignalTextImport.h"
#include "review/StudyFileReader.h"

class FramePipeline;
class ILoadView;
class ProcessData;
class Replayer;
class StudyData;

// The load of one study into the review program: suspends drawing and analysis, reads and replays
// the file of its kind, and hands the end of the load to the main window.
class StudyLoader
{
public:
    enum class FileKind
    {
        Binary,
        Text,
    };

    StudyLoader(Replayer& replayer, StudyData& study, ProcessData& processData, FramePipeline& pipeline,
                ILoadView& view);

    // Set by the opener before the load starts.
    void SetStudyFile(const std::string& fileName, FileKind kind);
    // Text when the name does not end in "vant" (exact case, so "A.VANT" is text).
    static FileKind KindOfName(const std::string& fileName);

    // Runs on the loader thread; stop is asked between packs and inside large ones (program exit).
    // A load that the system refuses memory (or that fails otherwise) drops what it loaded and ends
    // with a message, as a refused study does.
    void LoadStudy(const std::function<bool()>& stop = {});

    // The binary reader: its progress and loaded header; the main window's ReadStudyFile forwards here.
    StudyFileReader& Reader() { return reader; }
    const StudyFileReader& Reader() const { return reader; }
    // The signal text reader: its layout and progress.
    SignalTextImport& TextImport() { return textImport; }
    const SignalTextImport& TextImport() const { return textImport; }

    // Memory the system can give the load, bytes (0: not known); the system's by default.
    std::function<uint64_t()> availableMemory;

    static constexpr const char* kNotOpenedText = " could not be opened: ";
    static constexpr const char* kBeingRecordedText =
        " is being recorded by another program. Open it once that recording has been stopped.";
    static constexpr const char* kBeingRecordedTitle = "Study being recorded";
    static constexpr const char* kNotFoundText = " was not found.";
    static constexpr const char* kNotFoundTitle = "Study file not found";
    static constexpr const char* kNotLoadedTitle = "Study not loaded";

private:
    // How a load ends towards the main window.
    struct Ending
    {
        enum class Kind
        {
            Finished,
            InvalidStudy,
            Stopped,
            // Given up halfway: what was loaded is dropped, then as Finished.
            Dropped,
        };
        Kind kind = Kind::Finished;
        std::string message;
        std::string title;
    };

    // Empty when a study of up to so many samples can be held whole.
    std::string Refusal(uint64_t samples) const;
    Ending LoadBinary(const std::function<bool()>& stop);
    Ending LoadText(const std::function<bool()>& stop);
    // The loader thread's part of dropping a study: its samples and the processing state.
    void DropSamples();

    Replayer& replayer;
    StudyData& study;
    ProcessData& processData;
    FramePipeline& pipeline;
    ILoadView& view;
    StudyFileReader reader;
    SignalTextImport textImport;
    std::string fileName;
    FileKind kind = FileKind::Binary;
};
