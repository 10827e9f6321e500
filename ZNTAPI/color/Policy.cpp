/*
 * Implements colour-management policies, the named descriptors and settings that refer to them,
 * and one process-wide collection of descriptors. A policy starts with the embedded colour spaces,
 * and its setters or Load replace them after a type check; descriptor and settings share a base
 * that holds a policy by reference and write it as a nested object in their own streams. Load
 * methods read into locals and store at the end, so a failed read leaves the object as it was.
 * GetPolicyCollection builds the standard entries on demand, and ClearPolicyCollection makes the
 * next call build them again.
 */
#include "Policy.h"

#include "ColorManagement.h"
#include "ObjectStreams.h"

#include <KwCore/ComObject.h>
#include <TOLQLib/Diagnostics.h>
#include <ZNTAPILib/FTMarshaller.h>
#include <ZNTAPILib/Persistence.h>

#include <mutex>

namespace ZntColor {
namespace {

constexpr unsigned kCustomName = 101;
// "Disable Color Management", "Prepress", "Web Publishing".
constexpr unsigned kStandardNames[] = {102, 103, 104};

// The scalar setters mark the policy dirty even when the value stays the same; the colour-space
// setters go through Put, which marks it only on a real change.
class ZNTColorManagementPolicy final
    : public Kw::ComObject<ZNTColorManagementPolicy, IZNTColorManagementPolicy, ZNTClone, ZNTFTMarshaller>
{
public:
    ZNTColorManagementPolicy() noexcept
    {
        // A constructor cannot return a failure, so the results are dropped here and
        // CheckCreationResult looks at the three slots afterwards.
        auto& management = ZNTColorManagement::Instance();
        management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, m_rgb.Put());
        management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeCMYK, m_cmyk.Put());
        management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeGray, m_gray.Put());
    }

    HRESULT putref_RGBColorSpace(IZNTColorSpace* space) override { return Put(m_rgb, space, tovuZNTColorSpaceTypeRGB); }
    HRESULT get_RGBColorSpace(IZNTColorSpace** space) override { return m_rgb.CopyTo(space); }
    HRESULT putref_CMYKColorSpace(IZNTColorSpace* space) override
    {
        return Put(m_cmyk, space, tovuZNTColorSpaceTypeCMYK);
    }
    HRESULT get_CMYKColorSpace(IZNTColorSpace** space) override { return m_cmyk.CopyTo(space); }
    HRESULT putref_GrayColorSpace(IZNTColorSpace* space) override
    {
        return Put(m_gray, space, tovuZNTColorSpaceTypeGray);
    }
    HRESULT get_GrayColorSpace(IZNTColorSpace** space) override { return m_gray.CopyTo(space); }
    HRESULT put_ColorConversionRule(tovuZNTColorConversionRule rule) override
    {
        m_rule = rule;
        m_dirty = true;
        return S_OK;
    }
    HRESULT get_ColorConversionRule(tovuZNTColorConversionRule* rule) override { return Get(rule, m_rule); }
    HRESULT put_ColorRenderingIntent(tovuZNTColorRenderingIntent intent) override
    {
        m_intent = intent;
        m_dirty = true;
        return S_OK;
    }
    HRESULT get_ColorRenderingIntent(tovuZNTColorRenderingIntent* intent) override { return Get(intent, m_intent); }
    HRESULT put_BlackPointCompensation(VARIANT_BOOL compensation) override
    {
        m_compensation = compensation;
        m_dirty = true;
        return S_OK;
    }
    HRESULT get_ColorTransformationQuality(tovuZNTColorTransformQuality* quality) override
    {
        return Get(quality, m_quality);
    }
    HRESULT put_ColorTransformationQuality(tovuZNTColorTransformQuality quality) override
    {
        m_quality = quality;
        m_dirty = true;
        return S_OK;
    }
    HRESULT get_BlackPointCompensation(VARIANT_BOOL* compensation) override
    {
        return Get(compensation, m_compensation);
    }

    // The copy takes over the settings and refers to the same colour-space objects; those are not
    // duplicated. The result stays null if creation fails.
    HRESULT Duplicate(IZNTColorManagementPolicy** result) override
    {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        return Kw::Guard([&] {
            auto copy = Kw::MakeObject<ZNTColorManagementPolicy>();
            copy->AssignImpl(this);
            *result = copy.Detach();
            return S_OK;
        });
    }

    // Assigning a policy to itself changes nothing.
    HRESULT Assign(IZNTColorManagementPolicy* other) override
    {
        if (!other)
            return E_POINTER;
        return AssignImpl(other);
    }

    HRESULT Assign(IClone* other) override
    {
        if (!other)
            return E_POINTER;
        // Any clonable object may arrive here, so one that is not a policy is refused with
        // E_INVALIDARG before anything changes.
        auto policy = Kw::QueryAs<IZNTColorManagementPolicy>(other);
        if (!policy)
            return E_INVALIDARG;
        return AssignImpl(policy.Get());
    }

    HRESULT GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ZNTColorManagementPolicy;
        return S_OK;
    }
    // Follows the IPersistStream convention: S_OK means changed, S_FALSE unchanged, so SUCCEEDED
    // cannot tell the two apart.
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }
    // The size depends on the embedded spaces and is not computed. The zero is still written, so a
    // caller that adds sizes up has a defined value.
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (size)
            size->QuadPart = 0;
        return E_NOTIMPL;
    }

    // The record is a 16-bit version, three 32-bit values, the 16-bit compensation flag and the
    // three spaces: 2 + 12 + 2 = 16 bytes of plain values before the first space. Load reads in
    // the same order, so a change on one side needs the other and a new version number.
    HRESULT Save(IStream* stream, BOOL clearDirty) override
    {
        StreamWriter writer(stream);
        if (FAILED(writer.WriteValue(std::int16_t{3})))
            return E_FAIL;
        RETURN_IF_FAILED(writer.WriteValue(static_cast<std::uint32_t>(m_rule)));
        RETURN_IF_FAILED(writer.WriteValue(static_cast<std::uint32_t>(m_intent)));
        RETURN_IF_FAILED(writer.WriteValue(static_cast<std::uint32_t>(m_quality)));
        RETURN_IF_FAILED(writer.WriteValue(m_compensation));
        // The order RGB, CMYK, grey is fixed by the stream; Load checks each position against the
        // type expected there.
        for (const auto* space : {&m_rgb, &m_cmyk, &m_gray})
            RETURN_IF_FAILED(SaveColorSpace(stream, space->Get()));
        // Reached only after every write has succeeded, so a failed save leaves the policy marked
        // as changed.
        if (clearDirty)
            m_dirty = false;
        return S_OK;
    }

    HRESULT Load(IStream* stream) override
    {
        StreamReader reader(stream);
        std::int16_t version = 0;
        RETURN_IF_FAILED(reader.ReadValue(version));
        // Version 3 and anything lower is read with the one layout below; 4 and up are refused
        // before more is read.
        if (version > 3)
            return ZNT_E_UNSUPPORTED_VERSION;
        std::uint32_t rule = 0, intent = 0, quality = 0;
        VARIANT_BOOL compensation = 0;
        if (FAILED(reader.ReadValue(rule)) || FAILED(reader.ReadValue(intent)) || FAILED(reader.ReadValue(quality)))
            return E_FAIL;
        RETURN_IF_FAILED(reader.ReadValue(compensation));
        Kw::ComPtr<IZNTColorSpace> spaces[3];
        const tovuZNTColorSpaceType types[3]
            = {tovuZNTColorSpaceTypeRGB, tovuZNTColorSpaceTypeCMYK, tovuZNTColorSpaceTypeGray};
        for (int i = 0; i < 3; ++i) {
            RETURN_IF_FAILED(LoadColorSpace(stream, true, spaces[i].Put()));
            tovuZNTColorSpaceType type{};
            // An empty slot is accepted, so a policy can lack a space after loading. A space that
            // is present must have the type of its position; a grey space in the CMYK place makes
            // the stream invalid.
            if (spaces[i] && (FAILED(spaces[i]->get_ColorSpaceType(&type)) || type != types[i]))
                return ZNT_E_INVALID_STREAM_DATA;
        }
        // From here on nothing can fail, so the policy changes as a whole or not at all. It then
        // matches its stream and is no longer dirty.
        m_rule = static_cast<tovuZNTColorConversionRule>(rule);
        m_intent = static_cast<tovuZNTColorRenderingIntent>(intent);
        m_quality = static_cast<tovuZNTColorTransformQuality>(quality);
        m_compensation = compensation;
        m_rgb = spaces[0];
        m_cmyk = spaces[1];
        m_gray = spaces[2];
        m_dirty = false;
        return S_OK;
    }

    // Answers for the constructor: if one of the embedded spaces could not be had, the new policy
    // is reported as not initialised.
    HRESULT CheckCreationResult() const noexcept { return m_rgb && m_cmyk && m_gray ? S_OK : ZNT_E_NOT_INITIALIZED; }

protected:
    HRESULT NewEmptyInstance(IClone** instance) override
    {
        return Kw::CreateObject<ZNTColorManagementPolicy>(instance);
    }

private:
    template <class T> static HRESULT Get(T* out, T value) noexcept
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }

    // Checks null first, then the type, so a slot set this way always holds a space of its own
    // model. A mismatch gives E_INVALIDARG and leaves the slot alone.
    HRESULT Put(Kw::ComPtr<IZNTColorSpace>& slot, IZNTColorSpace* space, tovuZNTColorSpaceType type) noexcept
    {
        if (!space)
            return E_POINTER;
        tovuZNTColorSpaceType actual{};
        RETURN_IF_FAILED(space->get_ColorSpaceType(&actual));
        if (actual != type)
            return E_INVALIDARG;
        // Compares object identity: setting the same object again does not mark the policy dirty,
        // while an equal but separate space does.
        if (slot.Get() != space) {
            slot = Kw::ComPtr<IZNTColorSpace>(space);
            m_dirty = true;
        }
        return S_OK;
    }

    // Reads through the public interface, so the source may be any implementation of it. The
    // getters' results are not passed on; the method always returns S_OK.
    HRESULT AssignImpl(IZNTColorManagementPolicy* other) noexcept
    {
        // Without this check each slot below would be source and target at once, and the policy
        // would be marked as changed for nothing.
        if (other == static_cast<IZNTColorManagementPolicy*>(this))
            return S_OK;
        other->get_ColorConversionRule(&m_rule);
        other->get_ColorRenderingIntent(&m_intent);
        other->get_BlackPointCompensation(&m_compensation);
        other->get_ColorTransformationQuality(&m_quality);
        other->get_RGBColorSpace(m_rgb.Put());
        other->get_CMYKColorSpace(m_cmyk.Put());
        other->get_GrayColorSpace(m_gray.Put());
        m_dirty = true;
        return S_OK;
    }

    Kw::ComPtr<IZNTColorSpace> m_rgb, m_cmyk, m_gray;
    // The code that builds the standard policies relies on these defaults for whatever it does not
    // set.
    tovuZNTColorTransformQuality m_quality = tovuZNTColorTransformQualityNone;
    tovuZNTColorConversionRule m_rule = tovuZNTColorConversionRuleByColorModel;
    tovuZNTColorRenderingIntent m_intent = tovuZNTColorRenderingIntentRelativeColorimetric;
    VARIANT_BOOL m_compensation = VARIANT_TRUE;
    // A new policy has never been saved, so it counts as changed until a Save that clears the flag
    // or a Load.
    bool m_dirty = true;
};

// The descriptor and the settings hold a shared policy.
template <class Self, class Interface>
class PolicyHolder : public Kw::ComObject<Self, Interface, ZNTClone, ZNTFTMarshaller>
{
public:
    HRESULT get_Policy(IZNTColorManagementPolicy** policy) override { return m_policy.CopyTo(policy); }
    // The policy is shared, not copied: changes made to it elsewhere show through this holder too.
    // Null is refused, so this setter cannot empty the slot.
    HRESULT putref_Policy(IZNTColorManagementPolicy* policy) override
    {
        if (!policy)
            return E_POINTER;
        m_policy = Kw::ComPtr<IZNTColorManagementPolicy>(policy);
        m_dirty = true;
        return S_OK;
    }
    // The flag covers this object's own fields and the choice of policy; the policy keeps a flag
    // for its own contents.
    HRESULT IsDirty() override { return m_dirty ? S_OK : S_FALSE; }

protected:
    // Neither has to be found through the component runtime to be cloned.
    HRESULT NewEmptyInstance(IClone** instance) override { return Kw::CreateObject<Self>(instance); }

    Kw::ComPtr<IZNTColorManagementPolicy> m_policy;
    bool m_dirty = true;
};

class ZNTColorManagementPolicyDescriptor final
    : public PolicyHolder<ZNTColorManagementPolicyDescriptor, IZNTColorManagementPolicyDescriptor>
{
public:
    // Each descriptor starts with a policy of its own, which BuildStandardPolicies then edits in
    // place. If creation fails, the slot stays null.
    ZNTColorManagementPolicyDescriptor() { CreatePolicy(m_policy.Put()); }

    HRESULT put_Name(BSTR name) override
    {
        return Kw::Guard([&] {
            m_name = FromBstr(name);
            m_dirty = true;
            return S_OK;
        });
    }
    HRESULT get_Name(BSTR* name) override { return ToBstr(m_name, name); }

    HRESULT GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ZNTColorManagementPolicyDescriptor;
        return S_OK;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (size)
            size->QuadPart = 0;
        return E_NOTIMPL;
    }
    // Writes version, name and nested policy. The caller's clearDirty goes on to the policy, so
    // both flags are treated alike.
    HRESULT Save(IStream* stream, BOOL clearDirty) override
    {
        if (!stream)
            return E_POINTER;
        StreamWriter writer(stream);
        RETURN_IF_FAILED(writer.WriteValue(std::int16_t{1}));
        RETURN_IF_FAILED(writer.WriteString(m_name));
        RETURN_IF_FAILED(ZntColor::SaveObject(m_policy.Get(), stream, clearDirty != FALSE));
        if (clearDirty)
            m_dirty = false;
        return S_OK;
    }
    // Version 2 and later are refused. Name and policy are both read before either is stored, so a
    // bad policy record does not leave a new name on the old policy.
    HRESULT Load(IStream* stream) override
    {
        if (!stream)
            return E_POINTER;
        StreamReader reader(stream);
        std::int16_t version = 0;
        RETURN_IF_FAILED(reader.ReadValue(version));
        if (version >= 2)
            return ZNT_E_UNSUPPORTED_VERSION;
        std::u16string name;
        RETURN_IF_FAILED(reader.ReadString(name));
        Kw::ComPtr<IZNTColorManagementPolicy> policy;
        RETURN_IF_FAILED(ZntColor::LoadObject(stream, IID_IZNTColorManagementPolicy, policy.PutVoid()));
        m_name = std::move(name);
        m_policy = std::move(policy);
        m_dirty = false;
        return S_OK;
    }

private:
    // Until a name is set, a descriptor carries the text of this string resource.
    std::u16string m_name{TOLQCore::LoadResourceString(kCustomName)};
};

// Unlike a descriptor, settings start without a policy, and both Save and Load allow for that.
class ZNTColorManagementSettings final : public PolicyHolder<ZNTColorManagementSettings, IZNTColorManagementSettings>
{
public:
    HRESULT put_Mode(ULONG mode) override
    {
        m_mode = mode;
        m_dirty = true;
        return S_OK;
    }
    HRESULT get_Mode(ULONG* mode) override
    {
        if (!mode)
            return E_POINTER;
        *mode = m_mode;
        return S_OK;
    }
    HRESULT GetClassID(CLSID* classId) override
    {
        if (!classId)
            return E_POINTER;
        *classId = CLSID_ZNTColorManagementSettings;
        return S_OK;
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override
    {
        if (!size)
            return E_POINTER;
        ULARGE_INTEGER policySize{};
        if (auto persist = Kw::QueryAs<IPersistStream>(m_policy.Get()))
            persist->GetSizeMax(&policySize);
        // The 6 bytes are the 16-bit version and the 32-bit mode. The policy class above reports
        // zero with E_NOTIMPL, so with such a policy the sum is 6. The mask keeps the low 32 bits.
        size->QuadPart = (policySize.QuadPart + 6) & 0xFFFFFFFFu;
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL clearDirty) override
    {
        StreamWriter writer(stream);
        if (FAILED(writer.WriteValue(std::int16_t{1})))
            return E_FAIL;
        RETURN_IF_FAILED(writer.WriteValue(static_cast<std::int32_t>(m_mode)));
        // Nothing is written for a missing policy, not even a marker; Load recognises the case by
        // the stream ending after the mode.
        if (m_policy)
            RETURN_IF_FAILED(ZntColor::SaveObject(m_policy.Get(), stream, true));
        if (clearDirty)
            m_dirty = false;
        return S_OK;
    }
    HRESULT Load(IStream* stream) override
    {
        StreamReader reader(stream);
        std::int16_t version = 0;
        std::int32_t mode = 0;
        // Later versions give a plain E_FAIL here, while policy and descriptor return
        // ZNT_E_UNSUPPORTED_VERSION.
        RETURN_IF_FAILED(reader.ReadValue(version));
        if (version > 1)
            return E_FAIL;
        RETURN_IF_FAILED(reader.ReadValue(mode));
        Kw::ComPtr<IZNTColorManagementPolicy> policy;
        // The bytes left decide whether a policy follows, so settings have to be the last thing in
        // their stream; whatever came after them would be read as a policy. With none left, the
        // old policy is dropped on success.
        std::uint64_t left = 0;
        RETURN_IF_FAILED(reader.Remaining(left));
        if (left > 0)
            RETURN_IF_FAILED(ZntColor::LoadObject(stream, IID_IZNTColorManagementPolicy, policy.PutVoid()));
        m_mode = static_cast<ULONG>(mode);
        m_policy = std::move(policy);
        m_dirty = false;
        return S_OK;
    }

private:
    ULONG m_mode = 0;
};

// ---- the collection -----------------------------------------------------------------------

std::recursive_mutex& CollectionMutex()
{
    // Recursive, so a thread that already holds it can enter again, for instance if a descriptor's
    // get_Name, called under the lock in Add, came back to the collection. Where both locks are
    // needed, the colour mutex is taken first.
    static std::recursive_mutex mutex;
    return mutex;
}

class ZNTColorManagementPolicyCollection final : public IZNTColorManagementPolicyCollection
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IZNTColorManagementPolicyCollection)
            return E_NOINTERFACE;
        *object = static_cast<IZNTColorManagementPolicyCollection*>(this);
        return S_OK;
    }
    // The fixed counts show that the object is not reference counted: it lives as long as the
    // process, and an unbalanced AddRef or Release does no harm.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }

    HRESULT get_Item(LONG index, IZNTColorManagementPolicyDescriptor** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // The lock is held while the reference is copied out, so a Remove on another thread cannot
        // release the descriptor in between.
        const std::lock_guard lock(CollectionMutex());
        if (index < 0 || static_cast<std::size_t>(index) >= m_descriptors.size())
            return E_INVALIDARG;
        return m_descriptors[static_cast<std::size_t>(index)].CopyTo(item);
    }
    HRESULT get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        const std::lock_guard lock(CollectionMutex());
        *count = static_cast<LONG>(m_descriptors.size());
        return S_OK;
    }
    // Names are unique within the collection. A duplicate gives S_FALSE, which is a success code,
    // with the index left at -1, so a caller who needs to know has to compare the result with
    // S_OK. The index may be null.
    HRESULT Add(IZNTColorManagementPolicyDescriptor* descriptor, LONG* index) override
    {
        if (index)
            *index = -1;
        if (!descriptor)
            return E_POINTER;
        BSTR name = nullptr;
        RETURN_IF_FAILED(descriptor->get_Name(&name));
        // The name is copied before the string is freed, since get_Name hands its string over to
        // the caller.
        const std::u16string text = FromBstr(name);
        SysFreeString(name);
        const std::lock_guard lock(CollectionMutex());
        // Positions are returned as LONG, so the number of entries must not pass the largest LONG.
        if (m_descriptors.size() >= 0x7FFFFFFF)
            return E_FAIL;
        for (const auto& held : m_descriptors) {
            BSTR heldName = nullptr;
            held->get_Name(&heldName);
            // An exact comparison: names that differ only in case count as different.
            const bool same = FromBstr(heldName) == text;
            SysFreeString(heldName);
            if (same)
                return S_FALSE;
        }
        return Kw::Guard([&] {
            m_descriptors.emplace_back(descriptor);
            // The new entry is the last one: with four descriptors held its index is 3.
            if (index)
                *index = static_cast<LONG>(m_descriptors.size() - 1);
            return S_OK;
        });
    }
    // Entries after the removed one move down, so indexes held by callers shift: after removing 0,
    // the former item 1 is item 0. A standard entry removed here does not come back until the
    // collection has been cleared and built again.
    HRESULT Remove(LONG index) override
    {
        const std::lock_guard lock(CollectionMutex());
        if (index < 0 || static_cast<std::size_t>(index) >= m_descriptors.size())
            return E_INVALIDARG;
        m_descriptors.erase(m_descriptors.begin() + index);
        return S_OK;
    }

    // Builds the standard entries once per lifetime, under the colour-management mutex.
    HRESULT Initialize() noexcept
    {
        auto& management = ZNTColorManagement::Instance();
        // The colour mutex comes first and Add takes the collection mutex inside it. Taking the
        // two in the opposite order elsewhere could deadlock.
        const ColorLock colorLock(ColorMutex());
        // Tested before the built flag, so that entries left from earlier do not hide that colour
        // management is not running.
        RETURN_IF_FAILED(management.CheckInitialized());
        if (m_built)
            return S_OK;
        // The flag is set only after a complete build. If one stops halfway, the entries already
        // added remain; the next attempt gets S_FALSE for their names, which is no failure, and
        // goes on to the missing ones.
        RETURN_IF_FAILED(BuildStandardPolicies(management));
        m_built = true;
        return S_OK;
    }

    // Releases the descriptors and resets the flag, so the next Initialize builds the standard
    // entries afresh. Entries added by callers are gone for good.
    void Clear() noexcept
    {
        const std::lock_guard lock(CollectionMutex());
        m_descriptors.clear();
        m_built = false;
    }

private:
    HRESULT BuildStandardPolicies(ZNTColorManagement& management) noexcept
    {
        // Position 0 disables colour management, 1 is the prepress policy and 2 the web policy;
        // the order has to match kStandardNames.
        for (int position = 0; position < 3; ++position) {
            Kw::ComPtr<IZNTColorManagementPolicyDescriptor> descriptor;
            RETURN_IF_FAILED(CreatePolicyDescriptor(descriptor.Put()));
            const std::u16string name{TOLQCore::LoadResourceString(kStandardNames[position])};
            BSTR text = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
            const HRESULT named = descriptor->put_Name(text);
            // Freed before the result is examined, so the string does not leak when naming fails.
            SysFreeString(text);
            RETURN_IF_FAILED(named);
            if (position < 2) {
                Kw::ComPtr<IZNTColorManagementPolicy> policy;
                // This is the descriptor's own policy, not a copy, so the setters below take
                // effect without putting it back. The web policy, by contrast, is built separately
                // and replaces the default one.
                RETURN_IF_FAILED(descriptor->get_Policy(policy.Put()));
                const bool disable = position == 0;
                if (disable)
                    policy->put_ColorTransformationQuality(tovuZNTColorTransformQualityNone);
                policy->put_ColorConversionRule(
                    disable ? tovuZNTColorConversionRuleByColorModel : tovuZNTColorConversionRuleByColorSpace);
                policy->put_ColorRenderingIntent(tovuZNTColorRenderingIntentRelativeColorimetric);
                policy->put_BlackPointCompensation(disable ? VARIANT_FALSE : VARIANT_TRUE);
                // A missing profile leaves the default space in place.
                Kw::ComPtr<IZNTColorSpace> rgb, cmyk, gray;
                Kw::ComPtr<IZNTICCColorSpace> file;
                if (disable) {
                    management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeRGB, rgb.Put());
                    management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeCMYK, cmyk.Put());
                } else {
                    // The same pointer serves both loads; each space takes its own reference
                    // before the next load reuses it.
                    if (SUCCEEDED(management.LoadICCColorSpaceFromFile(u"AdobeRGB1998.icc", file.Put())))
                        rgb = Kw::ComPtr<IZNTColorSpace>(file.Get());
                    if (SUCCEEDED(management.LoadICCColorSpaceFromFile(u"USWebCoatedSWOP.icc", file.Put())))
                        cmyk = Kw::ComPtr<IZNTColorSpace>(file.Get());
                }
                management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeGray, gray.Put());
                // A space that was not found is null here; the setter answers E_POINTER, which is
                // deliberately not checked, and the embedded space from the policy's constructor
                // stays in the slot.
                policy->putref_RGBColorSpace(rgb.Get());
                policy->putref_CMYKColorSpace(cmyk.Get());
                policy->putref_GrayColorSpace(gray.Get());
            } else {
                Kw::ComPtr<IZNTColorManagementPolicy> policy;
                // Stricter than the two policies above: if one of its profiles cannot be loaded,
                // the build stops and GetPolicyCollection returns the failure.
                RETURN_IF_FAILED(BuildWebPublishingPolicy(policy.Put()));
                RETURN_IF_FAILED(descriptor->putref_Policy(policy.Get()));
            }
            // Added last, so other threads can only see a descriptor whose name and policy are
            // complete.
            RETURN_IF_FAILED(Add(descriptor.Get(), nullptr));
        }
        return S_OK;
    }

    std::vector<Kw::ComPtr<IZNTColorManagementPolicyDescriptor>> m_descriptors;
    bool m_built = false;
};

// Never destroyed: the library's stop at exit clears it after the statics made later
// than the library's lifetime object are gone.
ZNTColorManagementPolicyCollection& Collection()
{
    static auto* const collection = new ZNTColorManagementPolicyCollection;
    return *collection;
}

} // namespace

HRESULT CreatePolicy(IZNTColorManagementPolicy** policy) noexcept
{
    return Kw::CreateObject<ZNTColorManagementPolicy>(policy);
}

HRESULT CreatePolicyDescriptor(IZNTColorManagementPolicyDescriptor** descriptor) noexcept
{
    return Kw::CreateObject<ZNTColorManagementPolicyDescriptor>(descriptor);
}

HRESULT CreateSettings(IZNTColorManagementSettings** settings) noexcept
{
    return Kw::CreateObject<ZNTColorManagementSettings>(settings);
}

// Every profile has to load and every space has to be accepted; otherwise the half-built policy is
// released and the result stays null. The transformation quality is not set, so it keeps the
// default of a new policy, none.
HRESULT BuildWebPublishingPolicy(IZNTColorManagementPolicy** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    auto& management = ZNTColorManagement::Instance();
    // Checked before the policy is created, because its constructor already asks for the embedded
    // spaces.
    RETURN_IF_FAILED(management.CheckInitialized());
    Kw::ComPtr<IZNTColorManagementPolicy> policy;
    RETURN_IF_FAILED(CreatePolicy(policy.Put()));
    policy->put_ColorConversionRule(tovuZNTColorConversionRuleByColorModel);
    policy->put_ColorRenderingIntent(tovuZNTColorRenderingIntentRelativeColorimetric);
    policy->put_BlackPointCompensation(VARIANT_TRUE);
    Kw::ComPtr<IZNTICCColorSpace> rgb, cmyk;
    Kw::ComPtr<IZNTColorSpace> gray;
    RETURN_IF_FAILED(management.LoadICCColorSpaceFromFile(u"sRGB Color Space Profile.icm", rgb.Put()));
    RETURN_IF_FAILED(management.LoadICCColorSpaceFromFile(u"USWebCoatedSWOP.icc", cmyk.Put()));
    RETURN_IF_FAILED(management.QueryEmbeddedColorSpace(tovuZNTColorSpaceTypeGray, gray.Put()));
    RETURN_IF_FAILED(policy->putref_RGBColorSpace(rgb.Get()));
    RETURN_IF_FAILED(policy->putref_CMYKColorSpace(cmyk.Get()));
    RETURN_IF_FAILED(policy->putref_GrayColorSpace(gray.Get()));
    *result = policy.Detach();
    return S_OK;
}

// Each call goes through Initialize, which does little once the entries exist. The pointer is
// handed out without AddRef, as the collection keeps no count.
HRESULT GetPolicyCollection(IZNTColorManagementPolicyCollection** collection) noexcept
{
    if (!collection)
        return E_POINTER;
    *collection = nullptr;
    RETURN_IF_FAILED(Collection().Initialize());
    *collection = &Collection();
    return S_OK;
}

// Empties the collection but keeps the object, so pointers handed out earlier stay valid and show
// no entries until the next build.
void ClearPolicyCollection() noexcept
{
    Collection().Clear();
}

} // namespace ZntColor
