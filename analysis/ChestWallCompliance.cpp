/*
 * Backs the compliance controls: the up and down buttons step the stored value by one within 0 ..
 * kLargest, and a typed answer is trimmed of spaces and tabs, read as a whole decimal integer and
 * stored only when it lies in 1 .. kLargest.
 */
#include "analysis/ChestWallCompliance.h"

#include <charconv>

bool ChestWallCompliance::UpClick()
{
    const int ccw = value.load(std::memory_order_relaxed);
    if (ccw >= kLargest)
        return false;
    value.store(ccw + 1, std::memory_order_relaxed);
    return true;
}

bool ChestWallCompliance::DownClick()
{
    const int ccw = value.load(std::memory_order_relaxed);
    if (ccw <= 0)
        return false;
    value.store(ccw - 1, std::memory_order_relaxed);
    return true;
}

ChestWallCompliance::Answer ChestWallCompliance::AcceptText(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes no plus sign, so a plus is dropped, but only when a digit follows: "+5"
    // gives 5, while "+" or "+-5" stays and fails below.
    if (text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9')
        text.remove_prefix(1);
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // An empty text, a number beyond int, or trailing characters as in "12a" or "1.5" all give
    // NotAnInteger; "-3" parses and ends as NotPositive.
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return Answer::NotAnInteger;
    if (parsed <= 0)
        return Answer::NotPositive;
    if (parsed > kLargest)
        return Answer::TooLarge;
    value.store(parsed, std::memory_order_relaxed);
    return Answer::Accepted;
}
