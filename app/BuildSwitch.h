#pragma once
// One source tree, two programs: the build defines VANT_REVIEW_PROGRAM as 0 (acquisition) or 1 (review).
#ifndef VANT_REVIEW_PROGRAM
#error "VANT_REVIEW_PROGRAM must be defined by the build"
#endif

inline constexpr bool kReviewProgram = VANT_REVIEW_PROGRAM != 0;
