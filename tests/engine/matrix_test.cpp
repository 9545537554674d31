/*
 * These tests check Matrix3, Transform2D, Matrix4 and the angle helpers by mapping points and
 * comparing within kTolerance, or by comparing matrices bit for bit with memcmp where results must
 * be identical. Transform2D keeps a simple form (first translation, angle, scale, last translation
 * and flags) while the steps fit it, and otherwise sets mComplex and stacks the steps into a
 * matrix. GetMatrix builds the matrix and clears mDirty. A step added later acts after the earlier
 * ones on each point.
 */
#include "engine/matrix.hpp"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

constexpr float kTolerance = 1e-5f;
// pi / 2 as the single-precision conversion of 90 degrees gives it.
constexpr float kHalfPi = static_cast<float>(3.1415927410125732 / 2.0);

struct Mapping
{
    Vector2f from;
    Vector2f to;
};

// Transforms each from point and checks both coordinates against to within kTolerance; the trace
// names the input point when one fails.
void ExpectMaps(const Matrix3& matrix, const std::vector<Mapping>& mappings)
{
    for (const Mapping& mapping : mappings)
    {
        SCOPED_TRACE(testing::Message() << "(" << mapping.from.x << ", " << mapping.from.y << ")");
        Vector2f out;
        matrix.TransformPoint(out, mapping.from);
        EXPECT_NEAR(out.x, mapping.to.x, kTolerance);
        EXPECT_NEAR(out.y, mapping.to.y, kTolerance);
    }
}

// Exact bit equality of all sixteen floats, stricter than any tolerance.
bool SameBits(const Matrix4& a, const Matrix4& b)
{
    return std::memcmp(a.m, b.m, sizeof a.m) == 0;
}

enum class Step
{
    Translate,
    RotateDeg,
    RotateRad,
    Scale,
};

struct StepCall
{
    Step step;
    float a;
    float b;
};

struct TransformCase
{
    const char* name;
    std::vector<StepCall> steps;
    bool complex;
    // Checked only for the simple form.
    bool rotated;
    bool scaled;
    Vector2f first;
    Vector2f last;
    Vector2f scale;
    float angle;
    std::vector<Mapping> mappings;
};

// Replays the steps in order; the rotation steps read only a and ignore b.
void Apply(Transform2D& transform, const std::vector<StepCall>& steps)
{
    for (const StepCall& call : steps)
    {
        switch (call.step)
        {
        case Step::Translate:
            transform.Translate(call.a, call.b);
            break;
        case Step::RotateDeg:
            transform.RotateDeg(call.a);
            break;
        case Step::RotateRad:
            transform.RotateRad(call.a);
            break;
        case Step::Scale:
            transform.Scale(call.a, call.b);
            break;
        }
    }
}

TEST(Transform2D, StepsKeepSimpleFormOrTurnComplex)
{
    const float c05 = 0.87758256f; // cos 0.5
    const float s05 = 0.47942554f; // sin 0.5
    // clang-format off
    const std::vector<TransformCase> cases = {
        {"translate, rotate 90, translate",
         {{Step::Translate, 10, 0}, {Step::RotateDeg, 90, 0}, {Step::Translate, 5, 5}},
         false, true, false, {10, 0}, {5, 5}, {1, 1}, kHalfPi,
         {{{0, 0}, {5, -5}}, {{-10, 0}, {5, 5}}}},
        {"scale then translate",
         {{Step::Scale, 2, 2}, {Step::Translate, 3, 4}},
         false, false, true, {0, 0}, {3, 4}, {2, 2}, 0,
         {{{1, 1}, {5, 6}}}},
        {"translate then scale",
         {{Step::Translate, 1, 0}, {Step::Scale, 2, 2}},
         true, false, false, {}, {}, {}, 0,
         {{{0, 0}, {2, 0}}, {{1, 1}, {4, 2}}}},
        {"horizontal mirror",
         {{Step::Scale, -1, 1}},
         false, false, true, {0, 0}, {0, 0}, {-1, 1}, 0,
         {{{2, 3}, {-2, 3}}}},
        {"mirror that doubles",
         {{Step::Scale, -2, 1}},
         true, false, false, {}, {}, {}, 0,
         {{{1, 1}, {-2, 1}}}},
        {"vertical mirror",
         {{Step::Scale, 1, -1}},
         true, false, false, {}, {}, {}, 0,
         {{{1, 1}, {1, -1}}}},
        {"half scale, then a mirror to unit",
         {{Step::Scale, 0.5f, 1}, {Step::Scale, -2, 1}},
         false, false, true, {0, 0}, {0, 0}, {-1, 1}, 0,
         {{{2, 3}, {-2, 3}}}},
        {"mirror undone",
         {{Step::Scale, -1, 1}, {Step::Scale, -1, 1}},
         true, false, false, {}, {}, {}, 0,
         {{{2, 3}, {2, 3}}}},
        {"rotate then scale",
         {{Step::RotateRad, 0.5f, 0}, {Step::Scale, 2, 2}},
         true, false, false, {}, {}, {}, 0,
         {{{1, 0}, {2 * c05, -2 * s05}}}},
        {"scale then rotate",
         {{Step::Scale, 2, 2}, {Step::RotateRad, 0.5f, 0}},
         true, false, false, {}, {}, {}, 0,
         {{{1, 0}, {2 * c05, -2 * s05}}}},
        {"scales multiply",
         {{Step::Scale, 2, 2}, {Step::Scale, 3, 0.5f}},
         false, false, true, {0, 0}, {0, 0}, {6, 1}, 0,
         {{{1, 1}, {6, 1}}}},
        // A later rotation folds into the angle, which still acts before the last translation.
        {"rotations fold around the last translation",
         {{Step::RotateDeg, 90, 0}, {Step::Translate, 5, 5}, {Step::RotateDeg, 90, 0}},
         false, true, false, {0, 0}, {5, 5}, {1, 1}, 2 * kHalfPi,
         {{{1, 0}, {4, 5}}}},
        {"complex form keeps stacking",
         {{Step::Translate, 1, 0}, {Step::Scale, 2, 2}, {Step::Translate, 3, 0}, {Step::RotateDeg, 90, 0}},
         true, false, false, {}, {}, {}, 0,
         {{{0, 0}, {0, -5}}}},
        {"translations only",
         {{Step::Translate, 1, 2}, {Step::Translate, 3, 4}},
         false, false, false, {4, 6}, {0, 0}, {1, 1}, 0,
         {{{0, 0}, {4, 6}}}},
    };
    // clang-format on

    for (const TransformCase& c : cases)
    {
        // For instance, "translate, rotate 90, translate" maps (0, 0) to (10, 0), then rotates it
        // to (0, -10), then moves it to (5, -5).
        SCOPED_TRACE(c.name);
        Transform2D transform;
        Apply(transform, c.steps);
        // ASSERT stops the case if the form is wrong, since the simple fields mean nothing in
        // complex form. Per the cases, a scale after a translation, a scale with a rotation, a
        // mirror other than exactly (-1, 1), and a second mirror all turn the form complex.
        ASSERT_EQ(transform.mComplex, c.complex);
        if (!c.complex)
        {
            EXPECT_TRUE(transform.mDirty);
            EXPECT_EQ(transform.mRotated, c.rotated);
            EXPECT_EQ(transform.mScaled, c.scaled);
            EXPECT_EQ(transform.mFirstX, c.first.x);
            EXPECT_EQ(transform.mFirstY, c.first.y);
            EXPECT_EQ(transform.mLastX, c.last.x);
            EXPECT_EQ(transform.mLastY, c.last.y);
            EXPECT_EQ(transform.mScaleX, c.scale.x);
            EXPECT_EQ(transform.mScaleY, c.scale.y);
            // Rotations fold into one angle: 2 * kHalfPi turns (1, 0) to (-1, 0), and the last
            // translation (5, 5) gives (4, 5).
            EXPECT_EQ(transform.mAngle, c.angle);
        }
        ExpectMaps(transform.GetMatrix(), c.mappings);
        // Building the matrix in GetMatrix clears mDirty.
        EXPECT_FALSE(transform.mDirty);
    }
}

TEST(Transform2D, ResetReturnsToSimpleIdentity)
{
    Transform2D transform;
    transform.Scale(1, -1);
    transform.Translate(7, 8);
    ASSERT_TRUE(transform.mComplex);

    // Reset leaves the simple form with no steps and dirty; both matrices then equal a default
    // Matrix3 and map points to themselves.
    transform.Reset();
    EXPECT_FALSE(transform.mComplex);
    EXPECT_TRUE(transform.mDirty);
    ExpectMaps(transform.GetMatrix(), {{{3, 4}, {3, 4}}});
    const Matrix3 identity;
    EXPECT_EQ(std::memcmp(transform.GetMatrixAlt().m, identity.m, sizeof identity.m), 0);

    // Back in the simple form, a mirror is accepted again.
    transform.Scale(-1, 1);
    EXPECT_FALSE(transform.mComplex);
}

TEST(Transform2D, AssignCopiesBuiltTransform)
{
    Transform2D source;
    source.Translate(10, 0);
    source.RotateDeg(90);
    Transform2D copy;
    copy.Scale(3, 3);
    // Assign builds the source's matrix (so the source is no longer dirty) and copies its fields
    // and matrix over the copy's own scale of 3. (0, 0) becomes (10, 0), then (0, -10).
    copy.Assign(source);

    EXPECT_FALSE(source.mDirty);
    EXPECT_FALSE(copy.mDirty);
    EXPECT_FALSE(copy.mComplex);
    EXPECT_TRUE(copy.mRotated);
    EXPECT_FALSE(copy.mScaled);
    EXPECT_EQ(copy.mFirstX, 10.0f);
    EXPECT_EQ(copy.mAngle, kHalfPi);
    EXPECT_EQ(std::memcmp(copy.mMatrix.m, source.mMatrix.m, sizeof copy.mMatrix.m), 0);
    ExpectMaps(copy.GetMatrix(), {{{0, 0}, {0, -10}}});

    // A complex transform stays complex in the copy and keeps its matrix.
    Transform2D complexSource;
    // MakeComplex forces the matrix form from the start, and Assign keeps it: (1, 1) moved by (2,
    // 3) gives (3, 4).
    complexSource.MakeComplex();
    complexSource.Translate(2, 3);
    copy.Assign(complexSource);
    EXPECT_TRUE(copy.mComplex);
    ExpectMaps(copy.GetMatrix(), {{{1, 1}, {3, 4}}});
}

TEST(Matrix3, StepsApplyAfterEarlierSteps)
{
    struct Case
    {
        const char* name;
        Matrix3 matrix;
        std::vector<Mapping> mappings;
    };
    std::vector<Case> cases;

    Matrix3 rotated;
    rotated.RotateDeg(90);
    // A 90-degree Matrix3 rotation maps (1, 0) to (0, -1) and (0, 1) to (1, 0).
    cases.push_back({"rotate 90", rotated, {{{1, 0}, {0, -1}}, {{0, 1}, {1, 0}}}});

    Matrix3 translateScale;
    translateScale.Translate(1, 0);
    translateScale.Scale(2, 3);
    // Translate first: (1, 1) goes to (2, 1), then scales to (4, 3); scale first: (1, 1) goes to
    // (2, 3), then moves to (3, 3).
    cases.push_back({"translate then scale", translateScale, {{{0, 0}, {2, 0}}, {{1, 1}, {4, 3}}}});

    Matrix3 scaleTranslate;
    scaleTranslate.Scale(2, 3);
    scaleTranslate.Translate(1, 0);
    cases.push_back({"scale then translate", scaleTranslate, {{{0, 0}, {1, 0}}, {{1, 1}, {3, 3}}}});

    // Rotation about a centre, as the renderer builds it.
    Matrix3 about;
    about.Translate(-10, -20);
    about.RotateRad(kHalfPi);
    about.Translate(10, 20);
    // Moving the centre to the origin, rotating and moving back: (11, 20) becomes (1, 0), then (0,
    // -1), then (10, 19), while the centre stays put.
    cases.push_back({"rotate about (10, 20)", about, {{{10, 20}, {10, 20}}, {{11, 20}, {10, 19}}}});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectMaps(c.matrix, c.mappings);
    }
}

TEST(Matrix3, MultiplyOrderAndAliasing)
{
    Matrix3 a;
    a.Translate(5, 0);
    Matrix3 b;
    b.Scale(2, 2);

    // this x other: other acts first.
    Matrix3 product(false);
    // a.Multiply(product, b) gives a x b, so b acts first: (1, 1) scales to (2, 2) and then moves
    // to (7, 2). Matrix3(false) starts all zero.
    a.Multiply(product, b);
    ExpectMaps(product, {{{1, 1}, {7, 2}}});

    Matrix3 inPlace;
    inPlace.Assign(a);
    // The in-place product, the product written into its own operand, and the product with a
    // Transform2D's matrix must all equal that product bit for bit.
    inPlace.MultiplyInPlace(b);
    EXPECT_EQ(std::memcmp(inPlace.m, product.m, sizeof product.m), 0);

    Matrix3 aliased;
    aliased.AssignAlt(a);
    aliased.Multiply(aliased, b);
    EXPECT_EQ(std::memcmp(aliased.m, product.m, sizeof product.m), 0);

    Transform2D transform;
    transform.Scale(2, 2);
    Matrix3 withTransform;
    withTransform.Assign(a);
    withTransform.MultiplyTransform(transform);
    EXPECT_EQ(std::memcmp(withTransform.m, product.m, sizeof product.m), 0);
}

TEST(Matrix3, ZeroAndFullVectorProduct)
{
    // Matrix3(false) is all zeros; LoadZero turns an identity into the same bits.
    Matrix3 zero(false);
    for (const auto& row : zero.m)
        for (float v : row)
            EXPECT_EQ(v, 0.0f);
    Matrix3 identity(true);
    identity.LoadZero();
    EXPECT_EQ(std::memcmp(identity.m, zero.m, sizeof zero.m), 0);

    Matrix3 m(false);
    float value = 1.0f;
    // Fills rows with 1 2 3, 4 5 6, 7 8 9; each output is a row dotted with (1, 10, 100): 1 + 20 +
    // 300 = 321, 4 + 50 + 600 = 654, 7 + 80 + 900 = 987.
    for (auto& row : m.m)
        for (float& v : row)
            v = value++;
    Vector3f out;
    m.TransformVector3(out, {1, 10, 100});
    EXPECT_EQ(out.x, 321.0f);
    EXPECT_EQ(out.y, 654.0f);
    EXPECT_EQ(out.z, 987.0f);

    Vector2f point{1, 10};
    // The point takes 1 as its third coordinate: x = 1 + 20 + 3 = 24 and y = 4 + 50 + 6 = 60, with
    // the point used as both input and output.
    m.TransformPoint(point, point); // the bottom row takes no part
    EXPECT_EQ(point.x, 24.0f);
    EXPECT_EQ(point.y, 60.0f);
}

TEST(Matrix4, StepsMapPoints)
{
    struct Case
    {
        const char* name;
        Matrix4 matrix;
        Vector3f from;
        Vector3f to;
    };
    std::vector<Case> cases;

    Matrix4 z;
    z.RotateZ(90);
    // Unlike Matrix3's RotateDeg, RotateZ(90) maps (1, 0, 0) to (0, 1, 0).
    cases.push_back({"rotate z 90", z, {1, 0, 0}, {0, 1, 0}});
    Matrix4 x;
    x.RotateX(90);
    cases.push_back({"rotate x 90", x, {0, 1, 0}, {0, 0, -1}});
    Matrix4 y;
    y.RotateY(90);
    cases.push_back({"rotate y 90", y, {1, 0, 0}, {0, 0, 1}});
    Matrix4 translate;
    translate.Translate(10, 20, 30);
    cases.push_back({"translate", translate, {1, 2, 3}, {11, 22, 33}});
    Matrix4 scaleTranslate;
    scaleTranslate.Scale(2, 3, 4);
    scaleTranslate.Translate(1, 1, 1);
    // Scale first: (1, 1, 1) becomes (2, 3, 4), then moves to (3, 4, 5); translate first gives (2,
    // 2, 2), then (4, 6, 8).
    cases.push_back({"scale then translate", scaleTranslate, {1, 1, 1}, {3, 4, 5}});
    Matrix4 translateScale;
    translateScale.Translate(1, 1, 1);
    translateScale.Scale(2, 3, 4);
    cases.push_back({"translate then scale", translateScale, {1, 1, 1}, {4, 6, 8}});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        float px = c.from.x;
        float py = c.from.y;
        float pz = c.from.z;
        c.matrix.TransformVector(px, py, pz);
        EXPECT_NEAR(px, c.to.x, kTolerance);
        EXPECT_NEAR(py, c.to.y, kTolerance);
        EXPECT_NEAR(pz, c.to.z, kTolerance);
    }
}

TEST(Matrix4, TinyRotationsChangeNothing)
{
    Matrix4 base;
    base.Translate(1, 2, 3);
    // Angles no larger in size than 1.1920928e-7, and zero, must leave every bit unchanged; the
    // 1.1920929e-7 step below must change the matrix.
    const float angles[] = {1e-8f, -1e-8f, 1.1920928e-7f, 0.0f};
    for (float angle : angles)
    {
        SCOPED_TRACE(angle);
        Matrix4 m;
        m.Assign(base);
        m.RotateX(angle);
        m.RotateY(angle);
        m.RotateZ(angle);
        EXPECT_TRUE(SameBits(m, base));
    }
    Matrix4 m;
    m.Assign(base);
    m.RotateZ(1.1920929e-7f);
    EXPECT_FALSE(SameBits(m, base));
}

TEST(Matrix4, MultiplyAndPreMultiplyAgree)
{
    Matrix4 a;
    a.RotateZ(30);
    a.Translate(1, 2, 3);
    Matrix4 b;
    b.Scale(2, 2, 2);
    b.RotateX(45);

    Matrix4 ba;
    // b.Multiply(ba, a) gives b x a; PreMultiply(b) on a copy of a, a Multiply that writes into
    // its own operand, and assigning a matrix to itself must give the same bits.
    b.Multiply(ba, a);
    Matrix4 pre;
    pre.Assign(a);
    pre.PreMultiply(b);
    EXPECT_TRUE(SameBits(pre, ba));

    Matrix4 aliased;
    aliased.Assign(b);
    aliased.Multiply(aliased, a);
    EXPECT_TRUE(SameBits(aliased, ba));

    Matrix4 self;
    self.Assign(a);
    self.Assign(self);
    EXPECT_TRUE(SameBits(self, a));
}

TEST(Angles, DegreesToRadiansUsesSinglePrecisionPi)
{
    // 180 degrees gives pi as a float, 3.14159274f, not a rounded double.
    EXPECT_EQ(DegreesToRadians(180), 3.14159274f);
    EXPECT_EQ(DegreesToRadians(90), kHalfPi);
    EXPECT_EQ(DegreesToRadians(0), 0.0f);
}

TEST(Angles, GetVectorAngle)
{
    struct Case
    {
        float x;
        float y;
        float angle;
    };
    const Case cases[] = {
        {1, 1, 45},
        {-1, 1, 135},
        {-1, -1, 225},
        {1, -1, 315},
        {0, -2, 270},
        {-3, 0, 180},
        {0, 0, 0},
        {0, 5, 90},
        {4, 0, 0},
        {-0.0f, 0, 0},
        // Just below +x: 360 - 5.7e-6 rounds to 360 in float, which is direction 0.
        {1, -1e-7f, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        // Angles are in degrees, counted from +x toward +y, so (-1, -1) is 225; the zero vector
        // and -0 give 0.
        EXPECT_EQ(GetVectorAngle(c.x, c.y), c.angle);
    }

    // Every direction stays in 0 <= angle < 360, also right next to the axes.
    const float tiny[] = {1e-30f, 1e-12f, 1e-7f, 1e-6f, 1e-3f};
    for (float t : tiny)
    {
        const Vector2f vectors[] = {{1, -t}, {1, t}, {-1, t}, {-1, -t}, {t, 1}, {-t, 1}, {t, -1}, {-t, -1}};
        for (const Vector2f& v : vectors)
        {
            SCOPED_TRACE(testing::Message() << "(" << v.x << ", " << v.y << ")");
            // Vectors just off each axis must give an angle at least 0 and below 360, so a result
            // of 360 must never appear.
            const float angle = GetVectorAngle(v.x, v.y);
            EXPECT_GE(angle, 0.0f);
            EXPECT_LT(angle, 360.0f);
        }
    }
}

TEST(Angles, IsTurnPositive)
{
    struct Case
    {
        float from;
        float to;
        bool positive;
    };
    // Per these cases, a turn is positive when to minus from, taken modulo 360, is at least 0 and
    // below 180. So 350 to 10 is positive, equal angles are positive, and turns of exactly 180 in
    // either direction are not.
    const Case cases[] = {
        {350, 10, true},  {10, 350, false}, {0, 180, false}, {180, 0, false}, {90, 100, true},
        {100, 90, false}, {0, 179, true},   {0, 181, false}, {45, 45, true},  {359, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        EXPECT_EQ(IsTurnPositive(c.from, c.to), c.positive);
    }
}

} // namespace
