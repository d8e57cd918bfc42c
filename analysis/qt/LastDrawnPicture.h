#pragma once
#include <cstdint>
#include <optional>
#include <utility>

// What a window last drew, and which image it went to (a generation that changes whenever the
// image is cleared or replaced): the same picture drawn again onto the same image would change no
// pixel, so a refresh that finds it unchanged draws nothing.
template <class Picture>
class LastDrawnPicture
{
public:
    bool Shows(const Picture& p, int64_t image) const
    {
        return picture && drawnOn == image && Same(*picture, p);
    }
    void Remember(Picture p, int64_t image)
    {
        picture = std::move(p);
        drawnOn = image;
    }

private:
    static bool Same(const Picture& a, const Picture& b)
    {
        if constexpr (requires { a.DrawsLike(b); })
            return a.DrawsLike(b);
        else
            return a == b;
    }

    std::optional<Picture> picture;
    int64_t drawnOn = 0;
};
