#pragma once
#include <QObject>

#include "platform/AvxState.h"

// Installed on the application: every event the GUI thread delivers (a draw tick, a click, a
// breath's refresh queued by the processing thread) is handled with the AVX upper halves clear.
// Qt's AVX2 fills leave them in use after painting, and every legacy-SSE instruction of the
// handlers, Qt's and this program's, would pay for that until the next vzeroupper.
class AvxStateFilter final : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        ClearAvxUpperState();
        return false;
    }
};
