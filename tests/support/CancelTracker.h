// A cancel tracker for tests: it counts the questions it is asked and can be told to
// answer "stop" from the Nth question on, so that a test cancels an operation in the
// middle of its work.
#pragma once

#include <KwCore/ComObject.h>
#include <ZNTRuntime.h>

#include <atomic>

namespace test {

class CancelTracker final : public Kw::ComObject<CancelTracker, ICancelTracker>
{
public:
    // Question n (counted from 1) and every later one answer "stop"; 0: only Cancel does.
    void CancelFromQuestion(int n) { m_CancelFrom = n; }
    int Questions() const { return m_Questions; }

    HRESULT Cancel() override
    {
        m_Canceled = true;
        return S_OK;
    }
    HRESULT Reset() override
    {
        m_Canceled = false;
        m_CancelFrom = 0;
        return S_OK;
    }
    HRESULT IsCanceled(VARIANT_BOOL* canceled) override
    {
        const int question = ++m_Questions;
        if (m_CancelFrom && question >= m_CancelFrom)
            m_Canceled = true;
        *canceled = m_Canceled ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    std::atomic<bool> m_Canceled{false};
    std::atomic<int> m_CancelFrom{0};
    std::atomic<int> m_Questions{0};
};

} // namespace test
