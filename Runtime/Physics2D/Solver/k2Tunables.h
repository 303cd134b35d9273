#pragma once
// Process-wide solver values, written from the 2D physics settings whenever they are applied.
struct Solver2DTunables
{
    float polygonSkinRadius = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962635f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 157.07964f;
    float maxRotationSquared = 24674.012f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.03490659f;
};

extern Solver2DTunables g_Solver2DTunables;
