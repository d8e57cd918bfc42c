#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "review/ILoadView.h"

// The load progress text of both readers, "Loading: 42%": the whole per cent of the bytes read, in
// 64 bits so that a large file cannot overflow it. Told to the main window only when it changes.
class LoadProgress
{
public:
    static int Percent(uint64_t done, uint64_t total)
    {
        if (total == 0 || done >= total)
            return 100;
        return static_cast<int>(done * 100 / total);
    }

    static std::string Text(int percent)
    {
        char text[32];
        std::snprintf(text, sizeof text, "Loading: %d%%", percent);
        return text;
    }

    void Reset() { shown = -1; }

    void Tell(ILoadView& view, uint64_t done, uint64_t total)
    {
        const int percent = Percent(done, total);
        if (percent == shown)
            return;
        shown = percent;
        view.SetLoadProgressText(Text(percent));
    }

private:
    int shown = -1;
};
