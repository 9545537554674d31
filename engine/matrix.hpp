#pragma once
// Matrix math of the drawing code and the game's effects. Matrices are row-major with points as column
// vectors, so a translation sits in the last column. The step operations (Translate, Rotate..., Scale)
// compute step x this: each step applies after the steps already in the matrix.
//
// Results feed demo replay, which needs bit-identical floats on every build: every product is summed
// in index order in float, and angles in degrees become radians as degrees x pi / 180 in double,
// rounded to float.

struct Vector2f
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Vector3f
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

class Transform2D;

// Radians of an angle in degrees, the one conversion used by every rotation.
[[nodiscard]] float DegreesToRadians(float degrees);

class Matrix3
{
public:
    Matrix3() { LoadIdentity(); }
    // false gives a zero matrix that the caller is about to fill.
    explicit Matrix3(bool loadIdentity);

    void LoadIdentity();
    void LoadZero();
    void Assign(const Matrix3& other);
    void AssignAlt(const Matrix3& other);

    // out = this x other; this is unchanged. out may be this or other.
    Matrix3& Multiply(Matrix3& out, const Matrix3& other) const;
    // this = this x other.
    void MultiplyInPlace(const Matrix3& other);
    // this = this x the transform's matrix (built first if it is out of date).
    void MultiplyTransform(Transform2D& transform);

    void Translate(float x, float y);
    // Positive angles turn +x towards -y: counter-clockwise as seen on a y-down screen.
    void RotateRad(float angle);
    void RotateDeg(float degrees);
    void Scale(float x, float y);

    // The affine part only: the bottom row is taken as (0, 0, 1).
    Vector2f& TransformPoint(Vector2f& out, const Vector2f& point) const;
    Vector3f& TransformVector3(Vector3f& out, const Vector3f& vector) const;

    float m[3][3]; // m[row][column]
};

// A 2-D transform that stays in a cheap simple form (first translation, then one angle or one scale,
// then a last translation) while its steps allow, because the drawing context draws that form with
// plain, rotated, stretched or mirrored blits. Steps that do not fit switch it for good (until Reset) to
// the complex form, where the matrix alone is the transform. The drawing context reads the fields.
class Transform2D
{
public:
    Transform2D() = default;

    void Reset();
    void Translate(float x, float y);
    void RotateRad(float angle);
    void RotateDeg(float degrees);
    void Scale(float sx, float sy);
    void MakeComplex();
    // Rebuilds the matrix from the simple form when it is out of date.
    void BuildMatrix();
    const Matrix3& GetMatrix();
    const Matrix3& GetMatrixAlt();
    // Copies other (building its matrix first); the copy is up to date.
    void Assign(Transform2D& other);

    Matrix3 mMatrix;       // the whole transform when complex; else valid only when not dirty
    bool mDirty = true;    // mMatrix must be rebuilt from the simple form
    bool mComplex = false; // held only as mMatrix
    bool mRotated = false; // the simple form has an angle
    bool mScaled = false;  // the simple form has a scale
    float mFirstX = 0.0f;  // translation before the angle or scale
    float mFirstY = 0.0f;
    float mLastX = 0.0f; // translation after the angle or scale
    float mLastY = 0.0f;
    float mScaleX = 1.0f; // negative only for a horizontal mirror
    float mScaleY = 1.0f;
    float mAngle = 0.0f; // radians
};

class Matrix4
{
public:
    Matrix4() { LoadIdentity(); }

    void LoadIdentity();
    void Assign(const Matrix4& other);

    // out = this x other; this is unchanged. out may be this or other.
    Matrix4& Multiply(Matrix4& out, const Matrix4& other) const;
    // this = other x this.
    void PreMultiply(const Matrix4& other);

    void Translate(float x, float y, float z);
    void Scale(float x, float y, float z);
    // Angles in degrees; one whose magnitude is below float epsilon changes nothing. RotateZ turns the
    // opposite way from Matrix3's rotation: +x towards +y.
    void RotateX(float degrees);
    void RotateY(float degrees);
    void RotateZ(float degrees);

    // (x, y, z, 1) through the matrix; the fourth result is dropped, not divided by.
    void TransformVector(float& x, float& y, float& z) const;

    float m[4][4]; // m[row][column]
};

// Direction of (x, y) in degrees, 0 <= result < 360, counter-clockwise from +x with y up; (0, 0) gives 0.
[[nodiscard]] float GetVectorAngle(float x, float y);

// Whether turning from direction a to direction b (degrees in 0..360) the shorter way increases the
// angle. A half turn either way is false.
[[nodiscard]] bool IsTurnPositive(float a, float b);
