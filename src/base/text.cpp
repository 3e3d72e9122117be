/*
 * Copies text into a bounded buffer, holding each blank back until another word follows.
 */
#include "base/text.h"

namespace base {

void collapseBlanks(const char* line, char* out, std::size_t capacity) {
    std::size_t n = 0;
    bool gap = false;
    for (const char* c = line; *c && n < capacity; ++c) {
        if (*c == ' ' || *c == '\t') {
            gap = n > 0;  // blanks before the first word are dropped
            continue;
        }
        if (gap) {
            out[n++] = ' ';
            gap = false;
            // The blank may have taken the last place; out[capacity] is kept for the terminator.
            if (n == capacity) break;
        }
        out[n++] = *c;
    }
    out[n] = '\0';
}

}  // namespace base
