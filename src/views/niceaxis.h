#pragma once

// A value axis that reads well: a range from round number to round number split into
// steps of 1, 2, 2.5 or 5 times a power of ten, so that the labels are 0, 250, 500, ...
// rather than 0, 333.3, 666.7.
struct NiceAxis {
    double min = 0;
    double max = 1;
    int tickCount = 2; // labels including both ends
    int decimals = 0;  // what the step needs

    // The smallest nice range holding [low, high] with at most maxTicks labels; a value
    // range of zero width gets a unit range above it.
    static NiceAxis fit(double low, double high, int maxTicks = 5);
};
