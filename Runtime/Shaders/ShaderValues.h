#pragma once
// Render-state values as the parser writes them and the runtime evaluates them: a literal, or
// the name of the shader property that supplies the value.

struct DisplayListPatchRecorder;

namespace Tintforge
{
class PropertySheet;

// A number: the literal value when nameID is -1, else the property (a FastPropertyName ID)
// that supplies it.
struct FloatVal
{
    float val;
    int nameID;

    static FloatVal Literal(float v) { return FloatVal{v, -1}; }
    static FloatVal Property(int id) { return FloatVal{0.0f, id}; }
    bool IsLiteral() const { return nameID == -1; }
    bool operator==(const FloatVal& o) const { return val == o.val && nameID == o.nameID; }
    // Writes the literal or the property's current value to destination. With a recorder, a
    // value that comes from the global sheet, the built-ins or nowhere becomes a float patch
    // at destination's offset from streamStart (a material's own value stays frozen).
    void Evaluate(DisplayListPatchRecorder* recorder, float* destination, const void* streamStart, const PropertySheet* sheet) const;
};

// Four numbers, or (nameID other than -1) a whole-vector property.
struct VectorVal
{
    FloatVal val[4];
    int nameID;

    static VectorVal Literal(float x, float y, float z, float w)
    {
        return VectorVal{{FloatVal::Literal(x), FloatVal::Literal(y), FloatVal::Literal(z), FloatVal::Literal(w)}, -1};
    }
    static VectorVal Property(int id)
    {
        return VectorVal{{FloatVal::Literal(0), FloatVal::Literal(0), FloatVal::Literal(0), FloatVal::Literal(0)}, id};
    }
    // The same for the whole vector (one vector patch) or its four numbers (up to four float
    // patches).
    void Evaluate(DisplayListPatchRecorder* recorder, float destination[4], const void* streamStart, const PropertySheet* sheet) const;
    bool operator==(const VectorVal& o) const
    {
        return val[0] == o.val[0] && val[1] == o.val[1] && val[2] == o.val[2] && val[3] == o.val[3] && nameID == o.nameID;
    }
};
} // namespace Tintforge
