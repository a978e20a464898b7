// What every object the layer itself hands out as an interface shares: its
// reference count, the common answer of QueryInterface, and a class factory
// for the classes the layer serves.
#pragma once

#include <atomic>
#include <new>

#include "platform/com.h"

namespace pfcom {

// An object made with one reference (its maker's), destroyed by the Release
// that takes the count to zero.  The interfaces' own destructors are not
// virtual, so the virtual one here is what lets Release destroy the whole
// object.
template <typename I>
class ComObject : public I {
  public:
    ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG Release() override {
        const LONG left = --refs_;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

  protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    // QueryInterface's answer for IUnknown and for the ids the object serves
    // (`served`): the object as I with a reference added; otherwise
    // E_NOINTERFACE with a null *ppv.
    HRESULT Serve(REFIID riid, void** ppv, bool served) {
        if (ppv == nullptr) return E_POINTER;
        if (!served && !IsEqualIID(riid, IID_IUnknown)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<I*>(this);
        AddRef();
        return S_OK;
    }

  private:
    std::atomic<LONG> refs_{1};
};

// Hands `object` (just made, holding its maker's one reference, or null when
// memory ran out) to the caller as `riid`, and drops the maker's reference:
// the object is destroyed again when it does not serve `riid`.
inline HRESULT HandOut(IUnknown* object, REFIID riid, void** ppv) {
    if (object == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = object->QueryInterface(riid, ppv);
    object->Release();
    return hr;
}

// A class factory whose objects come from one maker function (an object with
// one reference, or null when memory ran out).  Aggregation is not offered,
// and the layer's classes are never unloaded, so LockServer holds nothing.
class ClassFactory final : public ComObject<IClassFactory> {
  public:
    using Maker = IUnknown* (*)();
    explicit ClassFactory(Maker make) : make_(make) {}

    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        return Serve(riid, ppv, IsEqualIID(riid, IID_IClassFactory));
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return HandOut(make_(), riid, ppv);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

  private:
    ~ClassFactory() override = default;
    Maker make_;
};

// The class object of a class whose objects `make` makes, as `riid`.
inline HRESULT ServeClassObject(ClassFactory::Maker make, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    return HandOut(new (std::nothrow) ClassFactory(make), riid, ppv);
}

}  // namespace pfcom
