#pragma once
#include <functional>
#include <string>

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

    StudyLoader(Replayer& replayer, StudyData& study, ProcessData& processData, const FramePipeline& pipeline,
                ILoadView& view);

    // Set by the opener before the load starts.
    void SetStudyFile(const std::string& fileName, FileKind kind);
    // Text when the name does not end in "vant" (exact case).
    static FileKind KindOfName(const std::string& fileName);

    // Runs on the loader thread; stop is asked between packs and inside large ones (program exit).
    void LoadStudy(const std::function<bool()>& stop = {});

    // The binary reader: its progress and loaded header; the main window's ReadStudyFile forwards here.
    StudyFileReader& Reader() { return reader; }
    const StudyFileReader& Reader() const { return reader; }

private:
    Replayer& replayer;
    ProcessData& processData;
    ILoadView& view;
    StudyFileReader reader;
    std::string fileName;
    FileKind kind = FileKind::Binary;
};
