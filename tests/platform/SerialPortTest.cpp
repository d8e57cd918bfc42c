/*
 * Tests SerialPort against a pseudo-terminal: the port opens the slave side while the test drives
 * the master side, writing, reading, hanging up or reading back terminal settings. The fixture
 * opens the port, configures it at 115200 and sets short timeouts, so a read with nothing pending
 * returns instead of blocking. Port listing is tested without a device, through an environment
 * variable and glob patterns. The other tests check exclusive opening, raw 8N1 setup, byte-exact
 * reads, timeouts told apart from hang-ups, cancelling, purging and writing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <termios.h>

#include "platform/SerialPort.h"
#include "tools/sim/PseudoTerminal.h"

namespace {

// Small timeouts, so that the tests expecting an empty read get it quickly.
SerialTimeouts Short()
{
    SerialTimeouts t;
    t.readIntervalMs = 20;
    t.readTotalMultiplierMs = 1;
    t.readTotalConstantMs = 50;
    t.writeTotalConstantMs = 50;
    return t;
}

struct SerialPortTest : ::testing::Test
{
    PseudoTerminal device;
    SerialPort port;

    void SetUp() override
    {
        // SetUp asserts, so a pseudo-terminal that failed to open stops the test before any port
        // call.
        ASSERT_TRUE(device.IsOpen());
        ASSERT_TRUE(port.Open(device.SlavePath()));
        ASSERT_TRUE(port.Configure(115200));
        port.SetTimeouts(Short());
    }
};

TEST(SerialPortList, EnvironmentPathsComeFirstInOrder)
{
    // The empty segment between the two colons is skipped, and /dev/null, named here and also
    // matched by a pattern, is listed once at its environment position.
    setenv("VANTORIA_SERIAL_PORTS", "/tmp/vant-a::/dev/null:/tmp/vant-b", 1);
    SerialPort::SetSystemPortPatterns({"/dev/nul?", "/dev/zer?"});
    const std::vector<std::string> paths = SerialPort::PortPaths();
    // Global state is restored before the checks, so a failing expectation cannot leak it into
    // other tests.
    SerialPort::SetSystemPortPatterns({});
    unsetenv("VANTORIA_SERIAL_PORTS");
    // The machine's ports follow the named ones, each listed once.
    EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/vant-a", "/dev/null", "/tmp/vant-b", "/dev/zero"}));
    // An index outside the list, negative or too large, gives an empty path.
    EXPECT_EQ(SerialPort::PortPath(-1), "");
    EXPECT_EQ(SerialPort::PortPath(100000), "");
}

TEST(SerialPortOpen, MissingPathFails)
{
    SerialPort port;
    EXPECT_FALSE(port.Open("/tmp/vant-no-such-port"));
    EXPECT_FALSE(port.IsOpen());
}

TEST_F(SerialPortTest, OpenIsExclusiveUntilClosed)
{
    SerialPort second;
    // While the fixture's port holds the device, a second open is refused; closing the first port
    // releases it.
    EXPECT_FALSE(second.Open(device.SlavePath()));
    port.Close();
    EXPECT_TRUE(second.Open(device.SlavePath()));
}

TEST_F(SerialPortTest, ConfigureSetsRawEightNoneOne)
{
    // 12345 is not a supported rate, so Configure refuses it; the settings below are read back
    // from the slave side.
    EXPECT_FALSE(port.Configure(12345));
    ASSERT_TRUE(port.Configure(230400));
    termios t{};
    ASSERT_TRUE(device.SlaveSettings(t));
    EXPECT_EQ(cfgetispeed(&t), B230400);
    EXPECT_EQ(t.c_cflag & CSIZE, CS8);
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(SerialPortTest, ReadGetsBytesUnchanged)
{
    // CR, LF, 0x03, 0xFF and 0x00 would be translated or acted on by a cooked terminal, so getting
    // them back unchanged shows raw mode.
    const std::vector<uint8_t> sent{0x55, 0x0D, 0x0A, 0x03, 0xFF, 0x00};
    device.Write(sent);
    uint8_t got[6] = {};
    const SerialResult r = port.Read(got, sizeof got);
    EXPECT_EQ(r.status, SerialStatus::Ok);
    ASSERT_EQ(r.count, sent.size());
    EXPECT_EQ(std::vector<uint8_t>(got, got + 6), sent);
}

TEST_F(SerialPortTest, TimeOutGivesTheBytesThatCame)
{
    device.Write({1, 2, 3});
    uint8_t got[10] = {};
    SerialResult r = port.Read(got, sizeof got);
    EXPECT_EQ(r.status, SerialStatus::Ok);
    EXPECT_EQ(r.count, 3u);
    // With nothing pending, the timeout ends the read as Ok with no bytes, not as an error, and
    // the port still checks healthy.
    r = port.Read(got, sizeof got);
    EXPECT_EQ(r.status, SerialStatus::Ok);
    EXPECT_EQ(r.count, 0u);
    EXPECT_TRUE(port.CheckStatus());
}

TEST_F(SerialPortTest, HangUpIsToldApartFromTimeOut)
{
    // A hang-up returns HungUp with no bytes and makes CheckStatus false, unlike the empty timeout
    // above.
    device.HangUp();
    uint8_t got[4];
    const SerialResult r = port.Read(got, sizeof got);
    EXPECT_EQ(r.status, SerialStatus::HungUp);
    EXPECT_EQ(r.count, 0u);
    EXPECT_FALSE(port.CheckStatus());
}

TEST_F(SerialPortTest, CancelEndsAWaitingRead)
{
    SerialTimeouts t;
    // A 60-second timeout means the read would hang unless the cancel check is consulted while it
    // waits.
    t.readTotalConstantMs = 60000;
    port.SetTimeouts(t);
    port.SetCancelCheck([] { return true; });
    uint8_t got[4];
    EXPECT_EQ(port.Read(got, sizeof got).status, SerialStatus::Cancelled);
}

TEST_F(SerialPortTest, PurgeDropsPendingInput)
{
    device.Write({9, 9, 9});
    uint8_t got[3];
    // Let the bytes reach the slave's queue before purging it.
    SerialResult peek = port.Read(got, 1);
    ASSERT_EQ(peek.count, 1u);
    EXPECT_TRUE(port.Purge());
    // One of the three bytes was read, and the purge dropped the other two, so this read times out
    // empty.
    EXPECT_EQ(port.Read(got, sizeof got).count, 0u);
}

TEST_F(SerialPortTest, WriteReachesTheDevice)
{
    const std::vector<uint8_t> sent{0x84, 0x02, 0x04, 0x76};
    const SerialResult r = port.Write(sent.data(), sent.size());
    EXPECT_EQ(r.status, SerialStatus::Ok);
    EXPECT_EQ(r.count, sent.size());
    // The master side receives the written bytes unchanged and in order.
    EXPECT_EQ(device.Read(1000), sent);
}

} // namespace
