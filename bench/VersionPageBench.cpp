#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "app/ProgramVersion.h"
#include "app/TUpdateRequest.h"

namespace {

// The update check's search over the longest page it reads, in the pieces it reads: a page whose tag
// never comes (the worst case), or comes at its end.
void BM_TagSearchOverTheLongestPage(benchmark::State& state)
{
    const bool tagAtTheEnd = state.range(0) != 0;
    const std::string tag = "<meta name=\"Vantoria\" content=\"Vantoria1.39a_0\">";
    const std::string line = "<p>name=\"Vantoria\" product page text, content and more text.</p>\n";
    std::string page;
    while (page.size() < static_cast<size_t>(TUpdateRequest::kMaxContentBytes))
        page += line;
    page.resize(static_cast<size_t>(TUpdateRequest::kMaxContentBytes));
    if (tagAtTheEnd)
        page.replace(page.size() - tag.size(), tag.size(), tag);
    const size_t piece = static_cast<size_t>(TUpdateRequest::kReadBlockBytes);
    for (auto _ : state) {
        VersionPage::TagSearch search;
        for (size_t at = 0; at < page.size(); at += piece)
            search.Add(std::string_view(page).substr(at, std::min(piece, page.size() - at)));
        benchmark::DoNotOptimize(VersionPage::ParseVersionPage(search.Kept(), ProgramVersion{1, 38, 1, 0}));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_TagSearchOverTheLongestPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
