#pragma once
#include "platform/FormatValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "tests/fixtures/FileContents.h"

// A text export into a fresh folder, with the decimal point as the separator unless a test sets
// another one.
class TextFileTest : public ::testing::Test
{
protected:
    explicit TextFileTest(const std::string& fileName) : name(fileName) {}

    void SetUp() override
    {
        saved = DecimalSeparator();
        SetDecimalSeparator('.');
        char pattern[] = "/tmp/textfileXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/" + name;
    }
    void TearDown() override
    {
        SetDecimalSeparator(saved);
        std::remove(path.c_str());
        ::rmdir(folder.c_str());
    }

    std::string Contents() const { return FileContents(path); }

    std::string folder;
    std::string path;

private:
    std::string name;
    char saved = '.';
};
