#pragma once
#include <algorithm>
#include <memory>
#include <string>

#include "acquisition/StudyFile.h"

// "folder/name.vant" with the addition before its extension. A name past what the folder can
// hold is shortened first (never inside a UTF-8 sequence).
std::string NameBeside(const std::string& path, const std::string& addition);

// A file that does not exist yet: created under name, or when that is taken under "name (2)", and so
// on up to kNamesBeside; null, with the system's error number in error, when none can be created.
// makeFolder: the folder is made again first (a study whose folder was removed).
constexpr int kNamesBeside = 9;
std::unique_ptr<StudyFile> CreateBeside(const StudyFileCreator& create, const std::string& name, bool makeFolder,
                                        std::string& madeName, int& error);

// How long a new file that could not be made or filled waits for the next try, counted in packs:
// a second, twice as long after every further failure, up to a minute.
class RetryPace
{
public:
    static constexpr int kFirstPacks = 4;
    static constexpr int kLongestPacks = 60 * 4;

    bool Due() const { return inPacks == 0; }
    // A pack has gone by.
    void Tick()
    {
        if (inPacks > 0)
            --inPacks;
    }
    void Failed()
    {
        inPacks = packs;
        packs = std::min(2 * packs, kLongestPacks);
    }
    // Due at once, and the first wait after the next failure is a second again.
    void Reset()
    {
        inPacks = 0;
        packs = kFirstPacks;
    }

private:
    int inPacks = 0;
    int packs = kFirstPacks;
};
