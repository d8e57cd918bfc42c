#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// Study-file images built byte by byte from the file layout, for the reader's tests: a header,
// then packs of records with any lengths and counts, damaged ones included.
struct StudyImage
{
    struct Record
    {
        uint8_t type = 1;
        uint8_t id = 0;
        std::vector<uint8_t> payload;
        int64_t length = -1; // -1: 7 + payload size
    };

    std::vector<uint8_t> bytes;

    explicit StudyImage(uint8_t marker = 0x6D, uint32_t storedCount = 0)
    {
        bytes.push_back(marker);
        F32(1.5f);
        F32(65574.0f);
        F32(0.0f);
        bytes.resize(bytes.size() + 30, 0);
        U32(storedCount);
    }

    static void Put32(std::vector<uint8_t>& out, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void U32(uint32_t v) { Put32(bytes, v); }
    void F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        U32(v);
    }

    // 64 i32 values, all v.
    static Record Samples(uint8_t id, int32_t v, uint8_t type = 1)
    {
        Record r{type, id, {}};
        for (int i = 0; i < 64; ++i)
            Put32(r.payload, static_cast<uint32_t>(v));
        return r;
    }
    // The six channels, in thousandths (flow l/min, volume ml, pressures cmH2O, CO2 unit).
    static std::vector<Record> Channels(int32_t flow, int32_t volume, int32_t paw, int32_t pes, int32_t pga,
                                        int32_t co2)
    {
        return {Samples(0, flow), Samples(1, volume), Samples(2, paw), Samples(3, pes), Samples(4, pga),
                Samples(5, co2)};
    }
    static Record Comment(const std::string& text)
    {
        Record r{1, 6, std::vector<uint8_t>(256, 0)};
        std::memcpy(r.payload.data(), text.data(), std::min<size_t>(text.size(), 127));
        return r;
    }
    static Record Measurement(uint8_t id, float value)
    {
        Record r{5, id, {}};
        uint32_t v;
        std::memcpy(&v, &value, 4);
        Put32(r.payload, v);
        return r;
    }

    // count and total: -1 for the true values.
    void AddPack(std::vector<Record> records, uint8_t marker = 0x70, int64_t count = -1, int64_t total = -1)
    {
        // The true length counts the bytes written, whatever a record's length field says.
        uint32_t length = 17;
        for (const Record& r : records)
            length += 7 + static_cast<uint32_t>(r.payload.size());
        bytes.push_back(marker);
        U32(packs++);
        U32(static_cast<uint32_t>(count >= 0 ? count : static_cast<int64_t>(records.size())));
        U32(static_cast<uint32_t>(total >= 0 ? total : length));
        U32(nextStart);
        nextStart += 64;
        for (const Record& r : records) {
            bytes.push_back(r.type);
            bytes.push_back(r.id);
            U32(static_cast<uint32_t>(r.length >= 0 ? r.length : 7 + static_cast<int64_t>(r.payload.size())));
            bytes.push_back(0);
            bytes.insert(bytes.end(), r.payload.begin(), r.payload.end());
        }
    }
    void AddChannelPack(int32_t flow, int32_t paw = 0, std::vector<Record> more = {})
    {
        std::vector<Record> records = Channels(flow, 0, paw, 0, 0, 0);
        records.push_back(Comment(""));
        records.insert(records.end(), more.begin(), more.end());
        AddPack(records);
    }

    // Samples that never reached the file: the next pack begins that much later.
    void Skip(uint32_t samples) { nextStart += samples; }

    uint32_t packs = 0;
    uint32_t nextStart = 1;
};

// A file of its own in the test's temporary folder.
inline std::string WriteTempFile(const std::vector<uint8_t>& bytes, const std::string& name = "study.vant")
{
    static int serial = 0;
    const std::string path = ::testing::TempDir() + "vant_" + std::to_string(::getpid()) + "_" +
                             std::to_string(++serial) + "_" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return path;
}
