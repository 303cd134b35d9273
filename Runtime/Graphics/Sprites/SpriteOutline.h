#pragma once
// Alpha outlines of a block of RGBA pixels: tracing closed boundaries of the opaque areas
// (outer boundaries counter-clockwise, holes clockwise, in pixel-corner coordinates with y up),
// pushing them one step outward, and simplifying them so that they only ever grow the solid
// area. Sprite outline generation feeds pixels in and turns the paths into collider paths.
#include <cstddef>
#include <cstdint>
#include <vector>

struct OutlinePoint
{
    float x = 0.0f, y = 0.0f;
    float normalX = 0.0f, normalY = 0.0f;
    int convexity = 0;
    float inheritedCost = 0.0f;
    float cost = 0.0f;
    float collapseDistance = 0.0f;
};

// A bit per position, row by row (each row in whole 64-bit words, x increasing within a row);
// positions outside read clear and ignore writes.
class CornerMask
{
public:
    void Resize(int width, int height);
    bool Get(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_Width || y >= m_Height)
            return false;
        return (m_Words[size_t(y) * m_WordsPerRow + size_t(x >> 6)] >> (x & 63)) & 1;
    }
    void Set(int x, int y);
    void Clear(int x, int y);
    void Toggle(int x, int y);
    // Toggles x in [lo, hi) of row y (clipped to the mask).
    void ToggleRange(int y, int lo, int hi);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // The first set position in scan order (rows from 0, x increasing) at or after (fromX, fromY).
    bool FindFirstSet(int fromX, int fromY, int& outX, int& outY) const;
    uint64_t CountSet() const;
    // The words of row y, for building whole rows at once.
    uint64_t* Row(int y) { return m_Words.data() + size_t(y) * m_WordsPerRow; }
    const uint64_t* Row(int y) const { return m_Words.data() + size_t(y) * m_WordsPerRow; }
    int GetWordsPerRow() const { return int(m_WordsPerRow); }

private:
    int m_Width = 0;
    int m_Height = 0;
    size_t m_WordsPerRow = 0;
    std::vector<uint64_t> m_Words;
};

class OutlinePath
{
public:
    enum { kOuter = '+', kHole = '-' };

    // Straightens the traced outline into runs, offsets it along its normals, takes its bounds.
    void Prepare(const std::vector<OutlinePoint>& traced, int sign, float area, int width, int height, float offsetDistance);
    // The same from the traced positions alone (n of them).
    void Prepare(const float* xs, const float* ys, int n, int sign, float area, int width, int height, float offsetDistance);
    // Restores the prepared outline and reduces it towards n x (1 - detail) vertices (at least
    // 5) by area-adding steps; outer paths are then clipped to their bounds.
    void Simplify(float detail);

    void ComputeNormal(int index);
    void ComputeConvexity(int index);
    void ComputeRemovalCost(int index);
    void ComputeCollapseCost(int index);
    int FindCheapestVertex() const;
    bool ApplyCheapestStep();
    bool SegmentCrossesOutline(float ax, float ay, float bx, float by) const;
    void ClipToBounds();

    std::vector<OutlinePoint> points;
    int imageWidth = 0;
    int imageHeight = 0;
    int sign = kOuter;
    float area = 0.0f;
    float bounds[4] = {0, 0, 0, 0}; // min x, min y, max x, max y
    std::vector<OutlinePoint> preparedPoints;
    std::vector<int> workList;

private:
    OutlinePoint& At(int index);
    const OutlinePoint& At(int index) const;
    void SplitChord(int start, int end, const float* xs, const float* ys, int n, std::vector<int>& ends, std::vector<int>& kept) const;
    // Bounds and the saved copy of the prepared points.
    void FinishPreparation();
};

class OutlineTracer
{
public:
    // Traces, prepares, simplifies (with detail) and rounds the paths of the block. Pixels are
    // solid when their alpha (fourth byte) is above the threshold; extrude grows the solid area by
    // that city-block distance first. Hole paths are kept only with bit 0 of holeFlag.
    // Rows are rowBytes apart (0: width x 4).
    void Trace(const uint8_t* rgba, int width, int height, uint32_t alphaThreshold, uint32_t holeFlag, int extrude, float detail,
               float offsetDistance, size_t rowBytes = 0);

    const std::vector<OutlinePath>& GetPaths() const { return m_Paths; }

private:
    // The next boundary's corners (m_ContourX/Y), sign and area; false when no corner is left.
    bool FindNextPath(int& sign, float& area);
    // The direction of the step from cur: the first set neighbour in the working mask, searching
    // the step table from the code of prev seen from cur; -1 when none is set.
    int FindNextContourPoint(int code, int curX, int curY) const;
    // Toggles the interior of the contour in m_ContourX/Y in the working mask, then clears its corners.
    void XorContourInterior();

    std::vector<OutlinePath> m_Paths;
    CornerMask m_Solid;
    CornerMask m_Working;
    std::vector<int> m_ContourX;
    std::vector<int> m_ContourY;
    int m_SearchX = 0;
    int m_SearchY = 0;
};
