#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/Block.h"
#include "acquisition/RemovedStudyCopy.h"
#include "acquisition/StudyFile.h"
#include "acquisition/StudyFileBeside.h"
#include "acquisition/StudyFileStatus.h"

// f once it holds the header; null when f is null or the header cannot be written, and then error
// holds the system's error number and f is discarded: no empty study file is left behind.
std::unique_ptr<StudyFile> WithStudyHeader(std::unique_ptr<StudyFile> f, const std::vector<uint8_t>& header,
                                           int& error);

// One study's file as the study file's thread keeps it, from its header to its close: whole packs
// go in in order; those the file does not take are kept and tried again with the next ones. Before
// each write it looks whether another program removed, cut or wrote to the file: a removed study
// is written again whole under its name, a changed one is left alone and the recording goes on in
// a file beside it. Everything that goes wrong is told at once.
class StudyFileStore
{
public:
    // Packs that could not be written are kept this long, in order; the oldest are given up past it.
    static constexpr size_t kMaxUnwrittenPacks = 10 * 60 * 256 / Block::kSamples; // ten minutes
    // The continuation of a cut study goes beside it as "name (after cut).vant".
    static constexpr const char* kAfterCut = " (after cut)";

    struct Begin
    {
        std::unique_ptr<StudyFile> file; // holds the header already
        std::string name;
        std::vector<uint8_t> header;
        // The parameter-table record, which the first pack of a continuation gets too.
        std::vector<uint8_t> tableRecord;
    };

    StudyFileStore(StudyFileStatus& status, const StudyFileCreator& create, Begin begin);
    ~StudyFileStore();
    StudyFileStore(const StudyFileStore&) = delete;
    StudyFileStore& operator=(const StudyFileStore&) = delete;

    // A whole pack. bytes is taken; a spare buffer is given back in it.
    void Pack(std::vector<uint8_t>& bytes);
    // Stop, with the samples processed in the whole recording: the rest is written, the sample
    // count goes in, the file is closed. True when the study is held: it was removed and the disk
    // has no room for its copy yet.
    bool Close(uint32_t sampleCount);
    // While held: a pack's time has gone by. True once the held study is written.
    bool Tick();
    const std::string& FileName() const { return fileName; }
    // What the copy of a held study needs free on its disk.
    uint64_t RoomNeeded() const;

private:
    struct Base
    {
        uint32_t pack = 0;
        uint32_t start = 1;
        uint32_t processed = 0;
    };

    void Use(std::unique_ptr<StudyFile> f, const std::string& name);
    // Notices a removal or another program's change before anything more is written.
    void Look();
    bool TailIntact();
    void CutOff(StudyFile::Fate how);
    // Writes what was kept.
    void Flush();
    void Written(const std::vector<uint8_t>& bytes);
    void Failed();
    void Trouble();
    // Tells the end of a trouble once the file holds everything again.
    void TellWhole();
    void Copied();
    // A cut file: its continuation is made, with the header again; false while none can be made.
    bool MakeContinuation();
    // A pack as it goes into the continuation: counted from the continuation's first pack, which
    // also gets the parameter table.
    const std::vector<uint8_t>& Rebased(const std::vector<uint8_t>& bytes);
    uint64_t FirstSampleKept() const;
    void Finish(uint32_t sampleCount);

    StudyFileStatus& status;
    const StudyFileCreator& create;
    const std::vector<uint8_t> header;
    const std::vector<uint8_t> tableRecord;
    const std::string studyName;     // the name the study was begun under
    std::unique_ptr<StudyFile> file; // null only while a cut study waits for its continuation
    std::string fileName;            // the file that packs go to
    std::string troubleName;         // the file the trouble under way was told for
    uint64_t writtenLength = 0;      // end of the last pack written whole
    uint64_t mayReach = 0;           // where a write that failed may have left bytes
    std::vector<uint8_t> tail;       // the last bytes written, read back before the next write
    std::deque<std::vector<uint8_t>> unwritten; // whole packs, oldest first
    std::vector<uint8_t> spare;
    size_t packBytes = 0;
    uint64_t nextStart = 1; // the start sample of the pack after the last one
    uint64_t lostSamples = 0; // given up since the file was last written whole
    bool troubled = false;    // told of a failure or a removal that is not over
    bool failing = false;     // told of a write that failed; the next that goes through ends it
    bool closing = false;
    RemovedStudyCopy copy{create};
    StudyFile::Fate cut = StudyFile::Fate::Whole; // how another program changed the file
    bool cutTold = false;
    std::string cutName;
    bool baseSet = false;
    Base base;
    std::vector<uint8_t> rebased;
    RetryPace continuationPace; // for a new file after a cut
};
