#pragma once
#include <cstdint>
#include <deque>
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

    // Told of trouble with the study file; the recording goes on. Called under the study-packet
    // lock: hand the notice on, never wait for another thread.
    class Status
    {
    public:
        virtual ~Status() = default;
        // A write fails, the first since the file was last written whole, or the close fails.
        virtual void StudyFileWriteFailed(const std::string& fileName) = 0;
        // No name leads to the file any more: it is written again as soon as that can be done.
        virtual void StudyFileRemoved(const std::string& /*fileName*/) {}
        // After a failure or a removal the file holds the whole recording again, but for
        // lostSamples samples that could not be kept.
        virtual void StudyFileWrittenAgain(const std::string& /*fileName*/, uint64_t /*lostSamples*/) {}
        // Closed before that: lostSamples samples are not in the file; removed: there is no file.
        virtual void StudyFileClosedIncomplete(const std::string& /*fileName*/, uint64_t /*lostSamples*/,
                                               bool /*removed*/)
        {
        }
        // A new study file holds its header.
        virtual void StudyFileCreated(const std::string& /*fileName*/) {}
    };

    // Packs that could not be written are kept this long, in order, and tried again with every
    // new pack; the oldest are given up past it.
    static constexpr size_t kMaxUnwrittenPacks = 10 * 60 * 256 / Block::kSamples; // ten minutes
    // Packs written at most with each new one, so that catching up never holds up the reading.
    static constexpr int kPacksPerRetry = 16;
    // Whether the file still has a name is asked once in this many packs (a second).
    static constexpr int kPacksBetweenNameChecks = 4;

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
    void CheckName();
    // Writes what was kept, up to limit packs, and writes a removed file again.
    void Flush(size_t limit);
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
    std::vector<uint8_t> out;
    std::deque<std::vector<uint8_t>> unwritten; // whole packs, oldest first
    uint64_t lostSamples = 0;   // given up since the file was last written whole
    bool troubled = false;      // told of a failure or a removal that is not over
    bool removed = false;
    int packsSinceNameCheck = 0;

    std::mutex commentLock;
    std::string comment;
};
