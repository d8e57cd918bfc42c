// A signal text file as the review program loads it: the header's layout, every row replayed through
// the frame encoder and the one frame parser into the review per-frame step. The input is the file.
#include "fuzz/LoadInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadInput(data, size, "signals.txt", StudyLoader::FileKind::Text);
    return 0;
}
