// The first bytes of a movie from any web site: whether it can play, and the size of its stage
// that a card's picture is fitted to. A size, when given, is one a window can show.
#include <string>

#include "design/playback.h"
#include "fuzzcheck.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes = fuzz::Bytes(data, size);
    (void)CheckMovieBytes(bytes);
    if (const auto stage = MovieStageSize(bytes)) {
        FUZZ_CHECK(stage->width >= 1 && stage->width <= 8192);
        FUZZ_CHECK(stage->height >= 1 && stage->height <= 8192);
        FUZZ_CHECK(bytes.size() > 8 && LooksLikeFlashMovie(bytes));
    }
    return 0;
}
