#include "geometry/TransformationHelper.h"

#include <KwCore/Status.h>

#include <cmath>

namespace ZNT {
namespace {

using Kestrum::DPoint;
using Matrix = Kestrum::Transformation2D;

// Every pointer argument is required; a missing one is E_POINTER, before anything changes.
template <class... Pointers> bool Given(const Pointers*... pointers)
{
    return (... && (pointers != nullptr));
}

HRESULT Answer(bool yes, VARIANT_BOOL* result)
{
    *result = Kw::ToVariantBool(yes);
    return yes ? S_OK : S_FALSE;
}

double SquaredDistance(double x, double y, double px, double py)
{
    return (x - px) * (x - px) + (y - py) * (y - py);
}

// The images of (0, 1), (0, 0) and (1, 0) each lie within tolerance of the point itself.
bool IsIdentityWithin(const Matrix& m, double tolerance)
{
    const double limit = tolerance * tolerance;
    return SquaredDistance(m.b + m.tx, m.d + m.ty, 0.0, 1.0) <= limit && SquaredDistance(m.tx, m.ty, 0.0, 0.0) <= limit
        && SquaredDistance(m.a + m.tx, m.c + m.ty, 1.0, 0.0) <= limit;
}

Matrix Rotation(double radians)
{
    Matrix rotation;
    rotation.SetRotation(radians);
    return rotation;
}

Matrix RotationCosSin(double cosine, double sine)
{
    Matrix rotation;
    rotation.SetRotationCosSin(cosine, sine);
    return rotation;
}

class TransformationHelper final : public IZNTTransformationHelper
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid == IID_IUnknown || riid == IID_IZNTTransformationHelper) {
            *object = static_cast<IZNTTransformationHelper*>(this);
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    // A static object: references do not decide its life.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT Copy(Matrix* destination, Matrix* source) override
    {
        if (!Given(destination, source))
            return E_POINTER;
        *destination = *source;
        return S_OK;
    }
    HRESULT SetMatrix(double a, double b, double tx, double c, double d, double ty, Matrix* out) override
    {
        if (!Given(out))
            return E_POINTER;
        *out = Matrix{a, b, tx, c, d, ty};
        return S_OK;
    }
    HRESULT IsIdentity(Matrix* m, double tolerance, VARIANT_BOOL* result) override
    {
        if (!Given(m, result))
            return E_POINTER;
        return Answer(IsIdentityWithin(*m, tolerance), result);
    }
    HRESULT IsSingular(Matrix* m, double tolerance, VARIANT_BOOL* result) override
    {
        if (!Given(m, result))
            return E_POINTER;
        const double da = m->d * m->a;
        const double cb = m->c * m->b;
        return Answer((std::abs(cb) + std::abs(da)) * (tolerance + tolerance) >= std::abs(da - cb), result);
    }
    HRESULT IsMirroring(Matrix* m, VARIANT_BOOL* result) override
    {
        if (!Given(m, result))
            return E_POINTER;
        return Answer(m->d * m->a - m->c * m->b < 0.0, result);
    }
    HRESULT IsSimilarity(Matrix* m, double tolerance, VARIANT_BOOL* result) override
    {
        if (!Given(m, result))
            return E_POINTER;
        return Answer(m->IsSimilarity(tolerance), result);
    }
    HRESULT IsIsometry(Matrix* m, double tolerance, VARIANT_BOOL* result) override
    {
        if (!Given(m, result))
            return E_POINTER;
        // M·Mᵀ is the identity exactly for an isometry.
        const double off = m->a * m->c + m->b * m->d;
        const Matrix gram{m->a * m->a + m->b * m->b, off, 0.0, off, m->c * m->c + m->d * m->d, 0.0};
        return Answer(IsIdentityWithin(gram, tolerance), result);
    }
    HRESULT SetIdentity(Matrix* out) override
    {
        if (!Given(out))
            return E_POINTER;
        *out = Matrix::Identity();
        return S_OK;
    }
    HRESULT SetTranslation(double tx, double ty, Matrix* out) override
    {
        if (!Given(out))
            return E_POINTER;
        *out = Matrix::Translation(tx, ty);
        return S_OK;
    }
    HRESULT SetScale(double sx, double sy, Matrix* out) override
    {
        if (!Given(out))
            return E_POINTER;
        *out = Matrix::Scaling(sx, sy);
        return S_OK;
    }
    HRESULT SetRotation(double radians, Matrix* out) override
    {
        if (!Given(out))
            return E_POINTER;
        out->SetRotation(radians);
        return S_OK;
    }
    HRESULT SetRotationCosSin(double cosine, double sine, Matrix* out) override
    {
        if (!Given(out))
            return E_POINTER;
        out->SetRotationCosSin(cosine, sine);
        return S_OK;
    }
    HRESULT SetRotationAt(double radians, DPoint* centre, Matrix* out) override
    {
        if (!Given(centre, out))
            return E_POINTER;
        *out = Matrix::Translation(-centre->x, -centre->y);
        out->Append(Rotation(radians));
        out->tx += centre->x;
        out->ty += centre->y;
        return S_OK;
    }
    HRESULT SetShear(double shx, double shy, Matrix* out) override
    {
        if (!Given(out))
            return E_POINTER;
        *out = Matrix{1.0, shx, 0.0, shy, 1.0, 0.0};
        return S_OK;
    }
    HRESULT Translate(double dx, double dy, Matrix* m) override
    {
        if (!Given(m))
            return E_POINTER;
        m->tx += dx;
        m->ty += dy;
        return S_OK;
    }
    HRESULT Scale(double sx, double sy, Matrix* m) override
    {
        if (!Given(m))
            return E_POINTER;
        m->a *= sx;
        m->b *= sx;
        m->tx *= sx;
        m->c *= sy;
        m->d *= sy;
        m->ty *= sy;
        return S_OK;
    }
    HRESULT Rotate(double radians, Matrix* m) override
    {
        if (!Given(m))
            return E_POINTER;
        m->Append(Rotation(radians));
        return S_OK;
    }
    HRESULT RotateCosSin(double cosine, double sine, Matrix* m) override
    {
        if (!Given(m))
            return E_POINTER;
        m->Append(RotationCosSin(cosine, sine));
        return S_OK;
    }
    HRESULT RotateAt(double radians, DPoint* centre, Matrix* m) override
    {
        if (!Given(centre, m))
            return E_POINTER;
        m->tx -= centre->x;
        m->ty -= centre->y;
        m->Append(Rotation(radians));
        m->tx += centre->x;
        m->ty += centre->y;
        return S_OK;
    }
    HRESULT Shear(double shx, double shy, Matrix* m) override
    {
        if (!Given(m))
            return E_POINTER;
        m->Append(Matrix{1.0, shx, 0.0, shy, 1.0, 0.0});
        return S_OK;
    }
    HRESULT Invert(Matrix* m) override
    {
        if (!Given(m))
            return E_POINTER;
        const Matrix original = *m;
        original.Invert(*m);
        return S_OK;
    }
    HRESULT Multiply(Matrix* m, Matrix* other, tovuZNTMatrixOrder order) override
    {
        if (!Given(m, other))
            return E_POINTER;
        if (order == tovuZNTMatrixOrderAppend)
            m->Append(*other);
        else
            m->Prepend(*other);
        return S_OK;
    }
    HRESULT TransformPoints(Matrix* m, DPoint* points, LONG count, VARIANT_BOOL inverse) override
    {
        if (!Given(m) || (count > 0 && !points))
            return E_POINTER;
        if (count < 0)
            return E_INVALIDARG;
        Through(*m, inverse).TransformPoints(points, static_cast<unsigned>(count));
        return S_OK;
    }
    HRESULT TransformPoint(Matrix* m, DPoint* point, VARIANT_BOOL inverse) override
    {
        if (!Given(m, point))
            return E_POINTER;
        *point = Through(*m, inverse).Apply(*point);
        return S_OK;
    }

private:
    static Matrix Through(const Matrix& m, VARIANT_BOOL inverse)
    {
        if (inverse == VARIANT_FALSE)
            return m;
        Matrix inverted;
        m.Invert(inverted);
        return inverted;
    }
};

TransformationHelper g_transformationHelper;

} // namespace

HRESULT GetTransformationHelper(REFIID riid, void** object) noexcept
{
    return g_transformationHelper.QueryInterface(riid, object);
}

} // namespace ZNT
