#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "acquisition/Pack.h"
#include "acquisition/StudyFile.h"

class StudyData;

// Records a study: the header when the file is created, then one pack per 64 samples.
// AddSampleToPack runs on the monitor-read thread, the other calls on the GUI thread; the pack and
// the file are guarded by the study-packet lock, the pending comment by a lock of its own.
class StudyFileWriter
{
public:
    // What the writer reads from the acquisition when a pack begins, a sample is stored or the
    // study is closed. Called on the thread of the writer call, under the study-packet lock.
    class Source
    {
    public:
        virtual ~Source() = default;
        // The per-frame sample count, the sample being added included (1 for a study's first).
        virtual int GetStudySampleCount() const = 0;
        // Samples the breath analysis has processed so far.
        virtual int GetProcessedSampleCount() const = 0;
        virtual int LastMessageValue(int messageId) const = 0;
        virtual double GetFlowScale() const = 0;
        virtual double GetPressureScale() const = 0;
        virtual bool IsCapnographOpen() const = 0;
        virtual StudyData* GetStudy() const = 0;
    };

    // Told of a failed write or close of a study file, once per file; the recording goes on.
    // Called under the study-packet lock: hand the notice on, never wait for another thread.
    class Status
    {
    public:
        virtual ~Status() = default;
        virtual void StudyFileWriteFailed(const std::string& fileName) = 0;
    };

    using FileCreator = std::function<std::unique_ptr<StudyFile>(const std::string& fileName)>;

    // Without a creator, files are created on disk.
    StudyFileWriter(Source& source, Status& status, FileCreator create = {});
    ~StudyFileWriter();

    // Creates the file and writes the header; false when the file cannot be created (on disk: also
    // when anything of that name exists) or the header not written, and then no file is open. The
    // patient name is not stored.
    bool WriteStudyHeader(const std::string& fileName, const std::string& patientName);
    // Start: the pack in progress is discarded and the pack counter restarts at 0.
    void ResetStudyPack();
    void AddSampleToPack(int flow, int volume, int paw, int pes, int pga, int co2, int extra);
    // Stop: a full pack still in memory is written, then the sample count, then the file is closed.
    void CloseStudyFile();
    bool IsStudyFileOpen() const;

    // The comment dialog's text, sent with the next pack; a blank goes before every text.
    void AppendStudyComment(const std::string& text);

private:
    void CloseFile();
    void BeginPack();
    void FinishPack();
    void WritePack();
    void WriteBlock(const Block& block);
    void Failed();

    Source& source;
    Status& status;
    FileCreator create;

    mutable std::mutex studyPacketLock;
    Pack pack;
    int samplesInPack = 0;
    int packCounter = 0;
    int extraBlock = -1; // index of the extra-word record in the pack, -1 when it has none
    std::unique_ptr<StudyFile> file;
    std::string fileName;
    uint64_t writtenLength = 0; // end of the last pack written whole
    bool tornTail = false;      // a failed write may have left bytes after writtenLength
    bool failureReported = false;
    std::vector<uint8_t> out;

    std::mutex commentLock;
    std::string comment;
};
