/*
 * Fills a string of exactly the requested length by stepping a 32-bit linear congruential
 * generator, whose bits choose each word and full stop.
 */
#include "bench/Prose.h"

namespace {

const char* const words[] = {
    "the",     "particle", "fountain", "rises",  "from",   "a",       "nozzle",  "and",
    "falls",   "under",    "gravity",  "onto",   "tiled",  "floor",   "where",   "each",
    "spark",   "bounces",  "twice",    "before", "fading", "texture", "loader",  "reads",
    "bytes",   "of",       "an",       "image",  "file",   "in",      "memory",  "while",
    "archive", "members",  "are",      "found",  "by",     "name",    "without", "regard",
    "to",      "case",     "camera",   "turns",  "slowly", "over",    "scene",   "light",
};
constexpr uint32_t wordCount = sizeof words / sizeof words[0];

}  // namespace

std::string prose(size_t bytes, uint32_t seed) {
    std::string text;
    text.reserve(bytes + 16);
    uint32_t state = seed * 2654435761u + 12345u;
    size_t lineStart = 0;
    while (text.size() < bytes) {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so the choices use higher
        // ones.
        text += words[(state >> 8) % wordCount];
        if ((state >> 20) % 11 == 0) {
            text += '.';
        }
        if (text.size() - lineStart > 72) {
            text += '\n';
            lineStart = text.size();
        } else {
            text += ' ';
        }
    }
    // The loop can overshoot by nine bytes (an eight-letter word, a full stop and a separator), so
    // the last word may be cut.
    text.resize(bytes);
    return text;
}
