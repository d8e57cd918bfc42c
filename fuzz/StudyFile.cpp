// A study file as the review program loads it: the reader, the replay through the frame encoder and
// the one frame parser, and the review per-frame step, into a fresh study. The input is the file.
#include "fuzz/LoadInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadInput(data, size, "study.vant", StudyLoader::FileKind::Binary);
    return 0;
}
