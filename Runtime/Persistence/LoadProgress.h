#pragma once
// The progress record an asynchronous load hands to the loading-thread operations: each
// object the operation reaches, read or skipped, is one step. The record belongs to the
// caller; the operations only step it.

struct LoadProgress
{
    // Where the fraction is written (the operation's visible progress); may be null.
    float* output = nullptr;
    // Share of the whole operation this part stands for (a level preload passes 0.9).
    float weight = 1.0f;
    // Number of objects expected; an operation that finds the count itself adds to it.
    float total = 0.0f;
    float done = 0.0f;

    // One more object: done grows up to total, and the output gets done x weight / total,
    // or 1 when nothing was expected.
    void Step()
    {
        done = done + 1.0f < total ? done + 1.0f : total;
        if (output != nullptr)
            *output = total == 0.0f ? 1.0f : done * weight / total;
    }
};

// A null record takes no steps.
inline void StepLoadProgress(LoadProgress* progress)
{
    if (progress != nullptr)
        progress->Step();
}
