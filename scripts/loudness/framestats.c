/* Prints, for each PNG named on the command line, its mean brightness (mean of R, G, B
 * over all pixels, 0..255) and its mean absolute change from the previous file (the
 * same mean over |difference| per channel; 0 for the first file), one line per file:
 *   <brightness> <change>
 * Built and run by loudness.py; frames of one run all have the same size. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    unsigned char* prev = NULL;
    int pw = 0, ph = 0;
    for (int i = 1; i < argc; ++i) {
        int w, h, n;
        unsigned char* img = stbi_load(argv[i], &w, &h, &n, 3);
        if (!img) {
            fprintf(stderr, "framestats: %s: %s\n", argv[i], stbi_failure_reason());
            return 1;
        }
        size_t count = (size_t)w * (size_t)h * 3;
        double sum = 0, diff = 0;
        for (size_t k = 0; k < count; ++k) sum += img[k];
        if (prev && pw == w && ph == h)
            for (size_t k = 0; k < count; ++k) diff += abs((int)img[k] - (int)prev[k]);
        printf("%.4f %.4f\n", sum / (double)count, diff / (double)count);
        if (prev) stbi_image_free(prev);
        prev = img;
        pw = w;
        ph = h;
    }
    if (prev) stbi_image_free(prev);
    return 0;
}
