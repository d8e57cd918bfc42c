#include "platform/SerialPort.h"

// Every test program lists only the ports its tests name, never the machine's own.
namespace {
const bool sealed = (SerialPort::SetSystemPortPatterns({}), true);
}
