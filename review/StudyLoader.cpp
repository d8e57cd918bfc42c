#include "review/StudyLoader.h"

#include <cctype>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "model/ProcessData.h"
#include "review/ILoadView.h"
#include "review/Replayer.h"

StudyLoader::StudyLoader(Replayer& replayer_, StudyData& study, ProcessData& processData_,
                         const FramePipeline& pipeline, ILoadView& view_)
    : replayer(replayer_), processData(processData_), view(view_),
      reader(replayer_, study, processData_, pipeline, view_)
{
}

void StudyLoader::SetStudyFile(const std::string& name, FileKind fileKind)
{
    fileName = name;
    kind = fileKind;
}

StudyLoader::FileKind StudyLoader::KindOfName(const std::string& name)
{
    // Any case: the open dialog offers "*.VANT" as well.
    std::string ending = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    for (char& c : ending)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending == "vant" ? FileKind::Binary : FileKind::Text;
}

void StudyLoader::LoadStudy(const std::function<bool()>& stop)
{
    view.SetDrawingSuspended(true);
    processData.SetAnalysisSuspended(true);

    StudyFileReader::Outcome outcome;
    if (kind == FileKind::Binary) {
        // Existing regular files only, never blocking on a special file; a file that another
        // program is recording holds its lock and is refused.
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 || ::flock(fd, LOCK_SH | LOCK_NB) != 0)
            outcome = {StudyFileReader::Result::Invalid, StudyFileReader::kInvalidText};
        else
            outcome = reader.ReadStudyFile(fd, stop);
        if (fd >= 0)
            ::close(fd);
    }
    // A signal text file is read by the text importer, through the same replay.

    replayer.FinishReplay();
    reader.UpdateLoadedSampleCount();

    switch (outcome.result) {
    case StudyFileReader::Result::Stopped:
        break;
    case StudyFileReader::Result::Invalid:
        view.StopInvalidStudy(StudyFileReader::kInvalidText, StudyFileReader::kInvalidTitle);
        break;
    case StudyFileReader::Result::Complete:
    case StudyFileReader::Result::Damaged:
        processData.SetAnalysisSuspended(false);
        view.LoadFinished(outcome.message, outcome.message.empty() ? "" : StudyFileReader::kDamagedTitle);
        break;
    }
}
