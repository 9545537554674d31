/*
 * Implements the matrix math declared in engine/matrix.hpp. Each matrix step operation builds a
 * small step matrix and multiplies it in front of the current one through MultiplyRows, which sums
 * in index order into a temporary, so a result may alias either input. Transform2D keeps its
 * translations, one angle or one scale in fields and only marks mMatrix dirty; BuildMatrix
 * composes them when the matrix is asked for. MakeComplex freezes that composition into mMatrix,
 * and from then until Reset every step goes straight to the matrix.
 */
#include "engine/matrix.hpp"

#include <cfloat>
#include <cmath>

namespace
{

// The single-precision value of pi, widened: conversions must give the same floats on every build.
constexpr double kPi = 3.1415927410125732;

// Evaluated in double and rounded once to float, the same widening that DegreesToRadians uses.
float Cos(float radians)
{
    return static_cast<float>(std::cos(static_cast<double>(radians)));
}

float Sin(float radians)
{
    return static_cast<float>(std::sin(static_cast<double>(radians)));
}

// r = a x b, summed in index order; r may alias a or b.
template <int N> void MultiplyRows(float (&r)[N][N], const float (&a)[N][N], const float (&b)[N][N])
{
    // The product is built in t and copied out last, so r may be a or b; writing r directly would
    // overwrite input entries that later sums still read.
    float t[N][N];
    for (int i = 0; i < N; ++i)
    {
        for (int j = 0; j < N; ++j)
        {
            // Starting from the first product instead of zero, the terms are added strictly left
            // to right in float, which is the fixed order replay depends on.
            float sum = a[i][0] * b[0][j];
            for (int k = 1; k < N; ++k)
                sum = sum + a[i][k] * b[k][j];
            t[i][j] = sum;
        }
    }
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            r[i][j] = t[i][j];
}

template <int N> void SetIdentity(float (&m)[N][N])
{
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < N; ++j)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

// m = step x m.
void ApplyStep(Matrix3& m, const Matrix3& step)
{
    // step is the left operand, so a point meets the old matrix first. With m a translation by (5,
    // 0) and step a scale by 2, the point (1, 0) becomes (6, 0) and then (12, 0).
    MultiplyRows(m.m, step.m, m.m);
}

void ApplyStep(Matrix4& m, const Matrix4& step)
{
    MultiplyRows(m.m, step.m, m.m);
}

Matrix3 TranslationStep(float x, float y)
{
    Matrix3 step;
    step.m[0][2] = x;
    step.m[1][2] = y;
    return step;
}

// With angle pi/2, c is about 0 and s is 1, so (1, 0) maps to (c, -s), which is about (0, -1): +x
// turns towards -y.
Matrix3 RotationStep(float angle)
{
    const float c = Cos(angle);
    const float s = Sin(angle);
    Matrix3 step;
    step.m[0][0] = c;
    step.m[0][1] = s;
    step.m[1][0] = -s;
    step.m[1][1] = c;
    return step;
}

Matrix3 ScaleStep(float x, float y)
{
    Matrix3 step;
    step.m[0][0] = x;
    step.m[1][1] = y;
    return step;
}

bool Matrix4AngleCounts(float degrees)
{
    return !(std::fabs(degrees) < FLT_EPSILON);
}

} // namespace

float DegreesToRadians(float degrees)
{
    // 90 degrees gives 90 x 3.1415927410125732 / 180 = 1.5707963705062866 in double, which rounds
    // to the float 1.5707964.
    return static_cast<float>(static_cast<double>(degrees) * kPi / 180.0);
}

Matrix3::Matrix3(bool loadIdentity)
{
    // Zero rather than left unset, so that replays never depend on stale memory.
    if (loadIdentity)
        LoadIdentity();
    else
        LoadZero();
}

void Matrix3::LoadIdentity()
{
    SetIdentity(m);
}

void Matrix3::LoadZero()
{
    for (auto& row : m)
        for (float& v : row)
            v = 0.0f;
}

void Matrix3::Assign(const Matrix3& other)
{
    *this = other;
}

void Matrix3::AssignAlt(const Matrix3& other)
{
    *this = other;
}

Matrix3& Matrix3::Multiply(Matrix3& out, const Matrix3& other) const
{
    MultiplyRows(out.m, m, other.m);
    return out;
}

// Unlike the step operations, other is the right operand, so its transform reaches points before
// the matrix's existing contents.
void Matrix3::MultiplyInPlace(const Matrix3& other)
{
    MultiplyRows(m, m, other.m);
}

void Matrix3::MultiplyTransform(Transform2D& transform)
{
    MultiplyInPlace(transform.GetMatrix());
}

void Matrix3::Translate(float x, float y)
{
    ApplyStep(*this, TranslationStep(x, y));
}

void Matrix3::RotateRad(float angle)
{
    ApplyStep(*this, RotationStep(angle));
}

void Matrix3::RotateDeg(float degrees)
{
    RotateRad(DegreesToRadians(degrees));
}

void Matrix3::Scale(float x, float y)
{
    ApplyStep(*this, ScaleStep(x, y));
}

Vector2f& Matrix3::TransformPoint(Vector2f& out, const Vector2f& point) const
{
    const Vector2f p = point;
    out.x = m[0][0] * p.x + m[0][1] * p.y + m[0][2];
    out.y = m[1][0] * p.x + m[1][1] * p.y + m[1][2];
    return out;
}

Vector3f& Matrix3::TransformVector3(Vector3f& out, const Vector3f& vector) const
{
    const Vector3f v = vector;
    out.x = m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z;
    out.y = m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z;
    out.z = m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z;
    return out;
}

void Transform2D::Reset()
{
    // The matrix is left alone: the dirty flag makes the next use rebuild it.
    mDirty = true;
    mComplex = false;
    mRotated = false;
    mScaled = false;
    mFirstX = mFirstY = 0.0f;
    mLastX = mLastY = 0.0f;
    mScaleX = mScaleY = 1.0f;
    mAngle = 0.0f;
}

void Transform2D::Translate(float x, float y)
{
    // In the complex form the matrix is the whole transform, so the step is applied to it directly
    // and the dirty flag is left untouched.
    if (mComplex)
    {
        mMatrix.Translate(x, y);
        return;
    }
    mDirty = true;
    // Before any angle or scale this is the first translation, after them the last. Translate(3,
    // 0), RotateDeg(90), Translate(0, 2) leaves first (3, 0), the angle and last (0, 2).
    if (mRotated || mScaled)
    {
        mLastX += x;
        mLastY += y;
    }
    else
    {
        mFirstX += x;
        mFirstY += y;
    }
}

void Transform2D::RotateRad(float angle)
{
    // Angles add up in mAngle. A rotation after a scale cannot be held as one angle or one scale,
    // so it goes complex.
    if (!mComplex && !mScaled)
    {
        mDirty = true;
        mRotated = true;
        mAngle += angle;
        return;
    }
    MakeComplex();
    mMatrix.RotateRad(angle);
}

void Transform2D::RotateDeg(float degrees)
{
    RotateRad(DegreesToRadians(degrees));
}

void Transform2D::Scale(float sx, float sy)
{
    // The simple form holds a scale only about the origin and never rotated; of the negative scales it
    // keeps just a horizontal mirror of a unit scale, which draws as a mirrored blit.
    if (!mComplex && !mRotated && mFirstX == 0.0f && mFirstY == 0.0f && sy >= 0.0f &&
        (sx >= 0.0f || sx * mScaleX == -1.0f))
    {
        // From mScaleX 1, Scale(-1, 1) passes because -1 x 1 is -1, and it leaves mScaleX at -1. A
        // second Scale(-1, 1) gives 1, not -1, so it goes complex, and so does Scale(-2, 1) from
        // 1.
        mDirty = true;
        mScaled = true;
        mScaleX = mScaleX * sx;
        mScaleY = mScaleY * sy;
        return;
    }
    MakeComplex();
    mMatrix.Scale(sx, sy);
}

void Transform2D::MakeComplex()
{
    if (mComplex)
        return;
    mComplex = true;
    BuildMatrix();
}

void Transform2D::BuildMatrix()
{
    // Complex steps never set mDirty, so after the build in MakeComplex this returns early until
    // Reset, and steps already applied to the complex matrix are never overwritten.
    if (!mDirty)
        return;
    mDirty = false;
    // The matrix is last x (angle or scale) x first. With first (3, 0), 90 degrees and last (0,
    // 2), the origin goes to (3, 0), then (0, -3), then (0, -1).
    mMatrix = TranslationStep(mFirstX, mFirstY);
    // A scale never coexists with a first translation, so setting the diagonal scales nothing else.
    if (mScaled)
    {
        mMatrix.m[0][0] = mScaleX;
        mMatrix.m[1][1] = mScaleY;
    }
    else if (mRotated)
    {
        ApplyStep(mMatrix, RotationStep(mAngle));
    }
    if (mLastX != 0.0f || mLastY != 0.0f)
        ApplyStep(mMatrix, TranslationStep(mLastX, mLastY));
}

// Not const: a dirty simple form is rebuilt before the reference is returned, and GetMatrixAlt
// does the same.
const Matrix3& Transform2D::GetMatrix()
{
    BuildMatrix();
    return mMatrix;
}

const Matrix3& Transform2D::GetMatrixAlt()
{
    BuildMatrix();
    return mMatrix;
}

void Transform2D::Assign(Transform2D& other)
{
    if (&other == this)
    {
        BuildMatrix();
        return;
    }
    // other is brought up to date first, so the copied matrix agrees with the copied fields.
    other.BuildMatrix();
    *this = other;
    mDirty = false;
}

void Matrix4::LoadIdentity()
{
    SetIdentity(m);
}

void Matrix4::Assign(const Matrix4& other)
{
    if (&other != this)
        *this = other;
}

Matrix4& Matrix4::Multiply(Matrix4& out, const Matrix4& other) const
{
    MultiplyRows(out.m, m, other.m);
    return out;
}

void Matrix4::PreMultiply(const Matrix4& other)
{
    // other is the left operand, so, like the step operations, it applies after the matrix's
    // existing contents.
    MultiplyRows(m, other.m, m);
}

void Matrix4::Translate(float x, float y, float z)
{
    Matrix4 step;
    step.m[0][3] = x;
    step.m[1][3] = y;
    step.m[2][3] = z;
    ApplyStep(*this, step);
}

void Matrix4::Scale(float x, float y, float z)
{
    Matrix4 step;
    step.m[0][0] = x;
    step.m[1][1] = y;
    step.m[2][2] = z;
    ApplyStep(*this, step);
}

void Matrix4::RotateX(float degrees)
{
    // A tiny angle returns before any step is built, which leaves the matrix unchanged bit for
    // bit.
    if (!Matrix4AngleCounts(degrees))
        return;
    const float a = DegreesToRadians(degrees);
    const float c = Cos(a);
    const float s = Sin(a);
    Matrix4 step;
    // At 90 degrees, (0, 1, 0) maps to (0, c, -s), which is about (0, 0, -1): +y turns towards -z.
    step.m[1][1] = c;
    step.m[1][2] = s;
    step.m[2][1] = -s;
    step.m[2][2] = c;
    ApplyStep(*this, step);
}

void Matrix4::RotateY(float degrees)
{
    if (!Matrix4AngleCounts(degrees))
        return;
    const float a = DegreesToRadians(degrees);
    const float c = Cos(a);
    const float s = Sin(a);
    Matrix4 step;
    step.m[0][0] = c;
    step.m[0][2] = -s;
    step.m[2][0] = s;
    step.m[2][2] = c;
    ApplyStep(*this, step);
}

void Matrix4::RotateZ(float degrees)
{
    if (!Matrix4AngleCounts(degrees))
        return;
    const float a = DegreesToRadians(degrees);
    const float c = Cos(a);
    const float s = Sin(a);
    Matrix4 step;
    step.m[0][0] = c;
    step.m[0][1] = -s;
    step.m[1][0] = s;
    step.m[1][1] = c;
    ApplyStep(*this, step);
}

void Matrix4::TransformVector(float& x, float& y, float& z) const
{
    const float vx = x;
    const float vy = y;
    const float vz = z;
    x = m[0][0] * vx + m[0][1] * vy + m[0][2] * vz + m[0][3];
    y = m[1][0] * vx + m[1][1] * vy + m[1][2] * vz + m[1][3];
    z = m[2][0] * vx + m[2][1] * vy + m[2][2] * vz + m[2][3];
}

float GetVectorAngle(float x, float y)
{
    if (x == 0.0f)
    {
        if (y == 0.0f)
            return 0.0f;
        return y < 0.0f ? 270.0f : 90.0f;
    }
    if (y == 0.0f)
        return x < 0.0f ? 180.0f : 0.0f;

    const float ratio = y / x;
    // atan gives -90..90 degrees. When x < 0, 180 is added, giving about 135 for (-1, 1) and 225
    // for (-1, -1). When x > 0 and y < 0, 360 is added, giving about 315 for (1, -1).
    const float e = static_cast<float>(std::atan(static_cast<double>(ratio)) * 180.0 / kPi);
    if (x < 0.0f)
        return e + 180.0f;
    if (y < 0.0f)
    {
        // A direction a hair below +x rounds up to 360, which callers must never see: it is 0.
        const float wrapped = e + 360.0f;
        return wrapped < 360.0f ? wrapped : 0.0f;
    }
    return e;
}

bool IsTurnPositive(float a, float b)
{
    // When b >= a, b - a is the positive turn and a + 360 - b the negative one, and the result is
    // true when the positive turn is shorter. For a 10, b 50: 320 > 40, true. For a 350, b 10: 20
    // < 340, true. Equal angles give true.
    if (b >= a)
        return (a + 360.0f - b) > (b - a);
    return (b + 360.0f - a) < (a - b);
}
