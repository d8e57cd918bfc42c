#pragma once
#include <cstddef>
#include <cstdint>

class SerialPort;

// The CO2 sensor's serial protocol. A frame is a command byte (0x80 or more), NBF (the number of
// bytes after it, checksum included), NBF - 1 data bytes and a checksum; data and checksum are
// 7-bit. Two-byte values go high 7 bits first.
//
// Results: 1 success, or one of the failure codes below. ReadCapnographPacket returns the CO2
// value (hundredths of mmHg) instead of 1.
constexpr int kCapnographOk = 1;
constexpr int kCapnographPortError = -1; // a read or write failed or moved fewer bytes than asked
constexpr int kCapnographBadReply = -3;  // command byte or setting number not echoed
constexpr int kCapnographNoEcho = -4;    // the expected command byte did not come within 10 bytes

constexpr uint8_t kCapnographWaveform = 0x80;
constexpr uint8_t kCapnographZero = 0x82;
constexpr uint8_t kCapnographSettings = 0x84;
constexpr uint8_t kCapnographStopContinuous = 0xC9;
constexpr uint8_t kCapnographIdentify = 0xCA;

// A reply as read: command byte, NBF and the NBF bytes after it (the checksum last).
struct CapnographReply
{
    static constexpr size_t kMaxBytes = 127;
    uint8_t command = 0;
    uint8_t nbf = 0;
    uint8_t bytes[kMaxBytes] = {};
};

// What the waveform reader keeps between packets: the status bytes of the last packet that
// carried them, and whether the stream must be searched for the next packet start first.
struct CapnographStream
{
    uint8_t status1 = 0;
    uint8_t status2 = 0;
    bool resync = true;
};

uint8_t CapnographChecksum(const uint8_t* bytes, size_t n);
// Writes the checksum of bytes[0..n) into bytes[n].
void AppendCapnographChecksum(uint8_t* bytes, size_t n);
// True when bytes[n - 1] is the checksum of the bytes before it.
bool CheckCapnographChecksum(const uint8_t* bytes, size_t n);

// bytes must have room for n + 1; the checksum is appended and n + 1 bytes are written.
int WriteCapnographCommand(SerialPort& port, uint8_t* bytes, size_t n);
// The next reply: up to 10 single bytes until a command byte, then NBF and its bytes. The checksum
// is not checked: callers judge a reply by its echo.
int ReadCapnographReply(SerialPort& port, CapnographReply& reply);

// 19200 baud, 8N1, and the sensor's read and write time-outs.
int ConfigureCapnographPort(SerialPort& port);
// Stop continuous mode, then the identification request: true when the sensor answers both.
bool ProbeCapnograph(SerialPort& port);
// Stops any stream, then starts the CO2 waveform; the stream is left mid-packet, so the next
// packet read starts with a search for the packet start.
int StartCapnographWaveform(SerialPort& port, CapnographStream& stream);
// One waveform packet: the CO2 value (may be negative), or a failure code. A damaged packet
// (a data byte of 0x80 or more, a wrong checksum, a length that does not hold the CO2 value) is a
// wrong reply; after any failure the next read discards bytes up to the next packet start.
int ReadCapnographPacket(SerialPort& port, CapnographStream& stream);

// temperature in whole degrees C (sent and read as tenths); zeroGas 1 room air, 0 nitrogen.
int GetCapnographSettings(SerialPort& port, int& pressure, int& temperature, int& zeroGas);
int SetCapnographSettings(SerialPort& port, int pressure, int temperature, int zeroGas);
// balanceGas 0 air, 1 N2O, 2 helium; o2Compensation and agent in whole per cent (agent sent as tenths).
int GetCapnographGasCompensation(SerialPort& port, int& balanceGas, int& o2Compensation, int& agent);
int SetCapnographGasCompensation(SerialPort& port, int balanceGas, int o2Compensation, int agent);
// Reads no reply.
int SendCapnographZero(SerialPort& port);
int SendCapnographSetting7(SerialPort& port);
