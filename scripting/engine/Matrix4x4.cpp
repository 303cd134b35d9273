// KyrelEngine.Matrix4x4: element access, products and transforms in managed code; inverse,
// transpose, TRS and the projections through internal calls (Maths.h).
#include "scripting/engine/Maths.h"

namespace KyrelEngine
{
namespace
{
// Views the matrix as 16 consecutive floats beginning at m00. The fields must stay contiguous and
// in column order, because all the index arithmetic here takes an element's index as row + column
// * 4. For example m12 is at 1 + 2 * 4 = 9.
float* MatrixElements(Matrix4x4* m) { return &m->m00; }
} // namespace

float Matrix4x4_get_Item(Matrix4x4* self, int32_t index)
{
    // The check has to come before the raw pointer access, which has no bounds of its own. Valid
    // indices are 0 to 15.
    if (index < 0 || index > 15)
        TalvexRaise<TalvexIndexOutOfRangeException>("Invalid matrix index!");
    return MatrixElements(self)[index];
}

void Matrix4x4_set_Item(Matrix4x4* self, int32_t index, float value)
{
    if (index < 0 || index > 15)
        TalvexRaise<TalvexIndexOutOfRangeException>("Invalid matrix index!");
    MatrixElements(self)[index] = value;
}

// Column i is four neighbouring elements, so column 2 is read from indices 8 to 11. The range
// check is left to get_Item: a column of 4 asks for index 16 and raises.
Vector4 Matrix4x4_GetColumn(Matrix4x4* self, int32_t i)
{
    return Vector4{Matrix4x4_get_Item(self, i * 4), Matrix4x4_get_Item(self, i * 4 + 1), Matrix4x4_get_Item(self, i * 4 + 2),
                   Matrix4x4_get_Item(self, i * 4 + 3)};
}

void Matrix4x4_SetColumn(Matrix4x4* self, int32_t i, Vector4 v)
{
    Matrix4x4_set_Item(self, i * 4, v.x);
    Matrix4x4_set_Item(self, i * 4 + 1, v.y);
    Matrix4x4_set_Item(self, i * 4 + 2, v.z);
    Matrix4x4_set_Item(self, i * 4 + 3, v.w);
}

// A row is spread through storage with a stride of 4, so row 1 is read from indices 1, 5, 9 and
// 13. A row of 4 passes the check for indices 4, 8 and 12 and raises only on the last read, index
// 16.
Vector4 Matrix4x4_GetRow(Matrix4x4* self, int32_t i)
{
    return Vector4{Matrix4x4_get_Item(self, i), Matrix4x4_get_Item(self, i + 4), Matrix4x4_get_Item(self, i + 8), Matrix4x4_get_Item(self, i + 12)};
}

void Matrix4x4_SetRow(Matrix4x4* self, int32_t i, Vector4 v)
{
    Matrix4x4_set_Item(self, i, v.x);
    Matrix4x4_set_Item(self, i + 4, v.y);
    Matrix4x4_set_Item(self, i + 8, v.z);
    Matrix4x4_set_Item(self, i + 12, v.w);
}

// A w of 0 gives infinities or NaNs, as the type always did.
Vector3 Matrix4x4_MultiplyPoint(Matrix4x4* self, Vector3 p)
{
    const Matrix4x4& m = *self;
    const float x = m.m00 * p.x + m.m01 * p.y + m.m02 * p.z + m.m03;
    const float y = m.m10 * p.x + m.m11 * p.y + m.m12 * p.z + m.m13;
    const float z = m.m20 * p.x + m.m21 * p.y + m.m22 * p.z + m.m23;
    // Takes the reciprocal once so that the three coordinates share a single division. With a
    // bottom row of 0, 0, 0, 2 the factor is 0.5 and the transformed point is halved.
    const float w = 1.0f / (m.m30 * p.x + m.m31 * p.y + m.m32 * p.z + m.m33);
    return Vector3{x * w, y * w, z * w};
}

// Leaves out the bottom row and the divide by w, so it agrees with MultiplyPoint only when that
// row is 0, 0, 0, 1. Projection matrices need MultiplyPoint.
Vector3 Matrix4x4_MultiplyPoint3x4(Matrix4x4* self, Vector3 p)
{
    const Matrix4x4& m = *self;
    return Vector3{m.m00 * p.x + m.m01 * p.y + m.m02 * p.z + m.m03, m.m10 * p.x + m.m11 * p.y + m.m12 * p.z + m.m13,
                   m.m20 * p.x + m.m21 * p.y + m.m22 * p.z + m.m23};
}

// Uses only the upper-left 3x3 part. The translation in m03, m13 and m23 is skipped, which suits
// directions, and the result keeps any scale in the matrix because it is not normalized.
Vector3 Matrix4x4_MultiplyVector(Matrix4x4* self, Vector3 v)
{
    const Matrix4x4& m = *self;
    return Vector3{m.m00 * v.x + m.m01 * v.y + m.m02 * v.z, m.m10 * v.x + m.m11 * v.y + m.m12 * v.z, m.m20 * v.x + m.m21 * v.y + m.m22 * v.z};
}

// Computes l * r for column vectors, so the combined matrix applies r first and l second. Swapping
// the arguments generally gives a different transform.
Matrix4x4 Matrix4x4_op_Multiply(Matrix4x4 l, Matrix4x4 r)
{
    Matrix4x4 out;
    const float* a = MatrixElements(&l);
    const float* b = MatrixElements(&r);
    // The result is built in a separate matrix, as every element of l and r is read for several
    // outputs. It needs no clearing because the loops write all 16 elements.
    float* o = MatrixElements(&out);
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
        {
            float sum = 0.0f;
            // Dot product of a row of l with a column of r. For row 1, column 2 it sums a[1] *
            // b[8], a[5] * b[9], a[9] * b[10] and a[13] * b[11] into o[9].
            for (int k = 0; k < 4; ++k)
                sum += a[row + k * 4] * b[k + column * 4];
            o[row + column * 4] = sum;
        }
    }
    return out;
}

// Full four-component product: w takes part as given and there is no perspective divide. A w of 1
// includes the translation column and a w of 0 drops it.
Vector4 Matrix4x4_op_Multiply(Matrix4x4 m, Vector4 v)
{
    const float* e = MatrixElements(&m);
    const float in[4] = {v.x, v.y, v.z, v.w};
    float out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = e[row] * in[0] + e[row + 4] * in[1] + e[row + 8] * in[2] + e[row + 12] * in[3];
    return Vector4{out[0], out[1], out[2], out[3]};
}

Matrix4x4 Matrix4x4_Scale(Vector3 v)
{
    Matrix4x4 m = Matrix4x4_get_zero();
    m.m00 = v.x;
    m.m11 = v.y;
    m.m22 = v.z;
    // Keeps w unchanged, so Scale(2, 3, 4) takes the point (1, 1, 1) to (2, 3, 4) in
    // MultiplyPoint. Left at zero, the divide there would be by 0.
    m.m33 = 1.0f;
    return m;
}

Matrix4x4 Matrix4x4_get_zero()
{
    Matrix4x4 m;
    // A local matrix starts with indeterminate contents. All-zero bytes are 0.0f in every element,
    // and Scale and get_identity rely on that for the elements they don't set.
    memset(&m, 0, sizeof(m));
    return m;
}

Matrix4x4 Matrix4x4_get_identity()
{
    Matrix4x4 m = Matrix4x4_get_zero();
    m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
    return m;
}

// Compares column by column and stops at the first difference, so what counts as equal is decided
// by the Vector4 operator. Equals goes through Vector4_Equals instead.
bool Matrix4x4_op_Equality(Matrix4x4 a, Matrix4x4 b)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        if (!Vector4_op_Equality(Matrix4x4_GetColumn(&a, i), Matrix4x4_GetColumn(&b, i)))
            return false;
    }
    return true;
}

int32_t Matrix4x4_GetHashCode(Matrix4x4* self)
{
    Vector4 c0 = Matrix4x4_GetColumn(self, 0), c1 = Matrix4x4_GetColumn(self, 1);
    Vector4 c2 = Matrix4x4_GetColumn(self, 2), c3 = Matrix4x4_GetColumn(self, 3);
    // Each column's hash is shifted differently before the XOR, so that exchanging columns tends
    // to change the result and equal columns don't simply cancel out. The value follows the
    // elements, so changing a matrix used as a hash key can make it unfindable.
    return Vector4_GetHashCode(&c0) ^ HashShiftLeft2(Vector4_GetHashCode(&c1)) ^ (Vector4_GetHashCode(&c2) >> 2) ^ (Vector4_GetHashCode(&c3) >> 1);
}

bool Matrix4x4_Equals(Matrix4x4* self, TalvexObject* other)
{
    Matrix4x4* value = UnboxExactly<Matrix4x4>(other);
    if (value == nullptr)
        return false;
    for (int32_t i = 0; i < 4; ++i)
    {
        Vector4 column = Matrix4x4_GetColumn(self, i);
        // Vector4_Equals takes an object, so the other matrix's column is boxed for each
        // comparison, up to four boxes per call.
        if (!Vector4_Equals(&column, TalvexBox<Vector4>(Matrix4x4_GetColumn(value, i))))
            return false;
    }
    return true;
}

namespace
{
// The elements in row order: m00, m01, m02, m03, m10, ...
void MatrixRowOrder(Matrix4x4* self, float* out)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[row * 4 + column] = MatrixElements(self)[row + column * 4];
}
// Tabs separate the columns and each row ends in a newline, the last one included. F5 prints five
// decimals, and the placeholder numbers count in the order MatrixRowOrder produces.
const char kMatrixLiteral[] = "{0:F5}\t{1:F5}\t{2:F5}\t{3:F5}\n{4:F5}\t{5:F5}\t{6:F5}\t{7:F5}\n"
                              "{8:F5}\t{9:F5}\t{10:F5}\t{11:F5}\n{12:F5}\t{13:F5}\t{14:F5}\t{15:F5}\n";
// The same layout without a numeric format in the placeholders, because the caller's format is
// passed to FormatSinglesWith separately.
const char kMatrixStringsLiteral[] = "{0}\t{1}\t{2}\t{3}\n{4}\t{5}\t{6}\t{7}\n{8}\t{9}\t{10}\t{11}\n{12}\t{13}\t{14}\t{15}\n";
} // namespace

TalvexString* Matrix4x4_ToString(Matrix4x4* self)
{
    float values[16];
    MatrixRowOrder(self, values);
    return FormatSingles(kMatrixLiteral, values, 16);
}

TalvexString* Matrix4x4_ToString(Matrix4x4* self, TalvexString* format)
{
    float values[16];
    MatrixRowOrder(self, values);
    return FormatSinglesWith(kMatrixStringsLiteral, values, 16, format);
}

namespace
{
// These forwarders give each overload a name of its own, so the registrations below can refer to
// one exact function where the plain name would be ambiguous.
float Matrix4x4_GetElement(Matrix4x4* self, int32_t index) { return Matrix4x4_get_Item(self, index); }
float Matrix4x4_GetElementAt(Matrix4x4* self, int32_t row, int32_t column) { return Matrix4x4_get_Item(self, row, column); }
void Matrix4x4_SetElement(Matrix4x4* self, int32_t index, float value) { Matrix4x4_set_Item(self, index, value); }
void Matrix4x4_SetElementAt(Matrix4x4* self, int32_t row, int32_t column, float value) { Matrix4x4_set_Item(self, row, column, value); }
Matrix4x4 Matrix4x4_MultiplyMatrices(Matrix4x4 l, Matrix4x4 r) { return Matrix4x4_op_Multiply(l, r); }
Vector4 Matrix4x4_MultiplyVector4(Matrix4x4 m, Vector4 v) { return Matrix4x4_op_Multiply(m, v); }
TalvexString* Matrix4x4_ToStringPlain(Matrix4x4* self) { return Matrix4x4_ToString(self); }
TalvexString* Matrix4x4_ToStringFormatted(Matrix4x4* self, TalvexString* format) { return Matrix4x4_ToString(self, format); }
} // namespace

TALVEX_VALUE_TYPE_CLASS(Matrix4x4, KYREL_ENGINE_IMAGE, "KyrelEngine", "Matrix4x4", kValueClass)
{
    // Listed column by column, matching the element order that MatrixElements depends on.
    TALVEX_FIELD(m00, kPublicField); TALVEX_FIELD(m10, kPublicField); TALVEX_FIELD(m20, kPublicField); TALVEX_FIELD(m30, kPublicField);
    TALVEX_FIELD(m01, kPublicField); TALVEX_FIELD(m11, kPublicField); TALVEX_FIELD(m21, kPublicField); TALVEX_FIELD(m31, kPublicField);
    TALVEX_FIELD(m02, kPublicField); TALVEX_FIELD(m12, kPublicField); TALVEX_FIELD(m22, kPublicField); TALVEX_FIELD(m32, kPublicField);
    TALVEX_FIELD(m03, kPublicField); TALVEX_FIELD(m13, kPublicField); TALVEX_FIELD(m23, kPublicField); TALVEX_FIELD(m33, kPublicField);
    // Both indexers are registered under the same managed name and differ only in their
    // parameters: row and column here, a single index in the next pair.
    TALVEX_METHOD("get_Item", Matrix4x4_GetElementAt, kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", Matrix4x4_SetElementAt, kTalvexMethodPublic);
    TALVEX_METHOD("get_Item", Matrix4x4_GetElement, kTalvexMethodPublic);
    TALVEX_METHOD("set_Item", Matrix4x4_SetElement, kTalvexMethodPublic);
    TALVEX_METHOD("GetColumn", Matrix4x4_GetColumn, kTalvexMethodPublic);
    TALVEX_METHOD("SetColumn", Matrix4x4_SetColumn, kTalvexMethodPublic);
    TALVEX_METHOD("GetRow", Matrix4x4_GetRow, kTalvexMethodPublic);
    TALVEX_METHOD("SetRow", Matrix4x4_SetRow, kTalvexMethodPublic);
    TALVEX_METHOD("MultiplyPoint", Matrix4x4_MultiplyPoint, kTalvexMethodPublic);
    TALVEX_METHOD("MultiplyPoint3x4", Matrix4x4_MultiplyPoint3x4, kTalvexMethodPublic);
    TALVEX_METHOD("MultiplyVector", Matrix4x4_MultiplyVector, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Multiply", Matrix4x4_MultiplyMatrices, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Multiply", Matrix4x4_MultiplyVector4, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Scale", Matrix4x4_Scale, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_zero", Matrix4x4_get_zero, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("get_identity", Matrix4x4_get_identity, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Inverse", Matrix4x4_Inverse, kTalvexMethodPublic);
    TALVEX_METHOD("get_inverse", Matrix4x4_get_inverse, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Transpose", Matrix4x4_Transpose, kTalvexMethodPublic);
    TALVEX_METHOD("get_transpose", Matrix4x4_get_transpose, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Invert", Matrix4x4_Invert, kTalvexMethodPublic);
    TALVEX_METHOD("get_isIdentity", Matrix4x4_get_isIdentity, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("TRS", Matrix4x4_TRS, kTalvexMethodPublic);
    TALVEX_METHOD("SetTRS", Matrix4x4_SetTRS, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Ortho", Matrix4x4_Ortho, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Perspective", Matrix4x4_Perspective, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Equality", Matrix4x4_op_Equality, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("op_Inequality", Matrix4x4_op_Inequality, kTalvexMethodPublic);
    // GetHashCode, Equals and the plain ToString are virtual because they override the methods of
    // the managed base object. The ToString that takes a format is an ordinary overload.
    TALVEX_VIRTUAL_METHOD("GetHashCode", Matrix4x4_GetHashCode, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Equals", Matrix4x4_Equals, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ToString", Matrix4x4_ToStringPlain, kTalvexMethodPublic);
    TALVEX_METHOD("ToString", Matrix4x4_ToStringFormatted, kTalvexMethodPublic);
}
} // namespace KyrelEngine
