#pragma once

// The review program's replay state: the sample being replayed and the one before it, as rounded
// device counts (CO2 x 100). Written by the replay step and read by the review per-frame step on
// the same (loader) thread.
struct ReplayState
{
    struct Sample
    {
        int flow = 0;
        int volume = 0;
        int paw = 0;
        int pes = 0;
        int pga = 0;
        int co2 = 0;
        // The input gave no volume for this sample: the frame's own volume stands in for it.
        bool frameVolume = false;
    };

    Sample current;
    Sample previous;
    unsigned counter = 0;
    // Set while one sample is being replayed.
    bool replaying = false;
};
