#include "geometry/TransformationChain.h"

#include <KwCore/ComObject.h>
#include <KwCore/Status.h>

#include <memory>
#include <vector>

namespace ZNT {
namespace {

using Matrix = Kestrum::Transformation2D;
using Item = tovuZNTTransformationChainItem;

constexpr ULONG kInputNone = 0;
constexpr ULONG kInputPoint = 1;
constexpr ULONG kInputObject = 2;

// A graphic test input that owns its object's reference.
struct TestInput
{
    ULONG type = kInputNone;
    Kestrum::DPoint point;
    Kw::ComPtr<IZNTGraphicTestObject> object;
    double tolerance = 0.0;
};

Item NewItem()
{
    Item item{};
    for (auto& matrix : item.matrices)
        matrix = Matrix::Identity();
    item.matrix = Matrix::Identity();
    return item;
}

class TransformationChain final : public Kw::ComObject<TransformationChain, IZNTTransformationChain>
{
public:
    HRESULT put_UserFlag(VARIANT_BOOL flag) override
    {
        m_bUserFlag = flag;
        return S_OK;
    }
    HRESULT get_UserFlag(VARIANT_BOOL* flag) override { return Out(flag, m_bUserFlag); }
    HRESULT put_UserFlag2(VARIANT_BOOL flag) override
    {
        m_bUserFlag2 = flag;
        return S_OK;
    }
    HRESULT get_UserFlag2(VARIANT_BOOL* flag) override { return Out(flag, m_bUserFlag2); }

    HRESULT PushGraphicTestInput() override
    {
        return Kw::Guard([&] {
            // The saved input is the current object itself, so later changes never reach it.
            auto next = std::make_shared<TestInput>();
            next->type = m_pInput->type;
            next->point = m_pInput->point;
            next->tolerance = m_pInput->tolerance;
            if (m_pInput->object)
                RETURN_IF_FAILED(m_pInput->object->Duplicate(next->object.Put()));
            m_InputStack.push_back(m_pInput);
            m_pInput = std::move(next);
            return S_OK;
        });
    }
    HRESULT PopGraphicTestInput() override
    {
        if (m_InputStack.empty())
            return S_FALSE;
        m_pInput = std::move(m_InputStack.back());
        m_InputStack.pop_back();
        return S_OK;
    }
    HRESULT put_GraphicTestInput(GraphicTestInputImpl* input) override
    {
        RETURN_IF_NULL(input);
        m_pInput->type = input->type;
        m_pInput->point = input->point;
        m_pInput->object = input->object;
        m_pInput->tolerance = input->tolerance;
        return S_OK;
    }
    HRESULT get_GraphicTestInput(GraphicTestInputImpl* input) override
    {
        RETURN_IF_NULL(input);
        input->type = m_pInput->type;
        input->point = m_pInput->point;
        input->object = m_pInput->object.Get();
        input->tolerance = m_pInput->tolerance;
        return S_OK;
    }
    HRESULT TransformGraphicTestInput(Matrix* matrix) override
    {
        RETURN_IF_NULL(matrix);
        if (matrix->IsIdentity() || m_pInput->type == kInputNone)
            return S_OK;
        m_pInput->tolerance = matrix->TransformDistance(m_pInput->tolerance);
        if (m_pInput->type == kInputPoint)
            m_pInput->point = matrix->Apply(m_pInput->point);
        else if (m_pInput->type == kInputObject && m_pInput->object)
            return m_pInput->object->Transform(matrix);
        return S_OK;
    }
    HRESULT AddGraphicTestTolerance(double value) override
    {
        if (m_pInput->type != kInputNone)
            m_pInput->tolerance += value;
        return S_OK;
    }

    HRESULT CreateItem(Item** item) override
    {
        RETURN_IF_NULL(item);
        *item = nullptr;
        return Kw::Guard([&] {
            *item = new Item(NewItem());
            return S_OK;
        });
    }
    HRESULT PushItem(Item* item) override
    {
        RETURN_IF_NULL(item);
        std::unique_ptr<Item> owned(item);
        return Kw::Guard([&] {
            m_Items.push_back(std::shared_ptr<Item>(std::move(owned)));
            return S_OK;
        });
    }
    HRESULT PopItem() override
    {
        if (m_Items.empty())
            return S_FALSE;
        m_Items.pop_back();
        return S_OK;
    }
    HRESULT get_Item(LONG index, Item** item) override
    {
        RETURN_IF_NULL(item);
        *item = nullptr;
        if (index < 0 || static_cast<std::size_t>(index) >= m_Items.size())
            return S_FALSE;
        *item = m_Items[static_cast<std::size_t>(index)].get();
        return S_OK;
    }
    HRESULT GetFirstItem(Item** item) override { return get_Item(0, item); }
    HRESULT GetLastItem(Item** item) override { return get_Item(static_cast<LONG>(m_Items.size()) - 1, item); }
    HRESULT get_ItemCount(ULONG* count) override { return Out(count, static_cast<ULONG>(m_Items.size())); }
    HRESULT ClearItems() override
    {
        m_Items.clear();
        return S_OK;
    }

    HRESULT PushMatrix() override
    {
        return Kw::Guard([&] {
            m_MatrixStack.push_back(m_Matrix);
            return S_OK;
        });
    }
    HRESULT PopMatrix() override
    {
        if (m_MatrixStack.empty())
            return S_FALSE;
        m_Matrix = m_MatrixStack.back();
        m_MatrixStack.pop_back();
        return S_OK;
    }
    HRESULT put_Matrix(Matrix* matrix) override
    {
        RETURN_IF_NULL(matrix);
        m_Matrix = *matrix;
        return S_OK;
    }
    HRESULT get_Matrix(Matrix* matrix) override { return Out(matrix, m_Matrix); }

    HRESULT PushValue() override
    {
        return Kw::Guard([&] {
            m_ValueStack.push_back(m_nValue);
            return S_OK;
        });
    }
    HRESULT PopValue() override
    {
        if (m_ValueStack.empty())
            return S_FALSE;
        m_nValue = m_ValueStack.back();
        m_ValueStack.pop_back();
        return S_OK;
    }
    HRESULT put_Value(USHORT value) override
    {
        m_nValue = value;
        return S_OK;
    }
    HRESULT get_Value(USHORT* value) override { return Out(value, m_nValue); }

private:
    template <class T> static HRESULT Out(T* out, const T& value)
    {
        RETURN_IF_NULL(out);
        *out = value;
        return S_OK;
    }

    std::vector<std::shared_ptr<Item>> m_Items;
    std::shared_ptr<TestInput> m_pInput = std::make_shared<TestInput>();
    std::vector<std::shared_ptr<TestInput>> m_InputStack;
    Matrix m_Matrix;
    std::vector<Matrix> m_MatrixStack;
    USHORT m_nValue = 0xFFFF;
    std::vector<USHORT> m_ValueStack;
    VARIANT_BOOL m_bUserFlag = VARIANT_FALSE;
    VARIANT_BOOL m_bUserFlag2 = VARIANT_FALSE;
};

} // namespace

HRESULT CreateTransformationChain(IUnknown* outer, REFIID riid, void** object) noexcept
{
    RETURN_IF_NULL(object);
    *object = nullptr;
    RETURN_HR_IF(CLASS_E_NOAGGREGATION, outer != nullptr);
    return Kw::Guard([&] {
        auto chain = Kw::MakeObject<TransformationChain>();
        return chain->QueryInterface(riid, object);
    });
}

} // namespace ZNT
