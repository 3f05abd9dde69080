// swf-assemble: the movie a script on stdin describes (see swf/script.h), as SWF bytes on
// stdout. tools/make-cards makes the sample cards with it.
#include <cstdio>
#include <iostream>

#include "swf/script.h"

int main(int argc, char** argv) {
    if (argc > 1) {
        std::cerr << "usage: " << argv[0] << " < SCRIPT > MOVIE.swf\n";
        return 2;
    }
    try {
        const std::vector<uint8_t> movie = velmora::swf::AssembleMovie(std::cin);
        if (std::fwrite(movie.data(), 1, movie.size(), stdout) != movie.size() ||
            std::fflush(stdout) != 0) {
            std::cerr << "swf-assemble: could not write the movie\n";
            return 1;
        }
    } catch (const velmora::swf::ScriptError& error) {
        std::cerr << "swf-assemble: " << error.what() << "\n";
        return 2;
    }
    return 0;
}
