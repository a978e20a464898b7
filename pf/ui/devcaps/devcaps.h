// The base of one device-capability answer and the protocol by which every
// answer is read from the store, computed, stored and refreshed.
//
// Modes: 0 answers from stored entries only, without binding the device
// model to the caller's DEVMODE; 1 runs after the model was bound to it and
// computes.  An answer object with a store computes nothing in mode 0.
//
// The caller's buffer comes with its size in bytes.  Answers without a
// buffer (the scalar ones) ignore it; a list answer whose buffer cannot take
// the whole list gives the count alone and writes nothing into it.
#pragma once

#include <string>

#include "platform/types.h"
#include "ui/devcaps/devcaps_cache.h"

namespace Zqpf {

class IDeviceModelMgr;

constexpr int kDevCapsStoredOnly = 0;
constexpr int kDevCapsCompute = 1;

// True for the DC_ indices the plug-in answers itself: 2, 3, 7, 16, 22, 30
// with the PostScript core driver, and with Unidrv also 4, 5, 6, 12, 13, 15,
// 17, 32, 33.
bool IsPluginDevCapsIndex(WORD index, bool isPostScript);

class CDevCaps {
  public:
    // The manager and the store are borrowed; the store may be absent.
    CDevCaps(IDeviceModelMgr* manager, CDevCapsCache* cache, HRESULT resultCode);
    virtual ~CDevCaps();
    CDevCaps(const CDevCaps&) = delete;
    CDevCaps& operator=(const CDevCaps&) = delete;

    virtual bool Answer(WORD index, int mode, void* output, DWORD outputSize, DWORD old,
                        DWORD* result);
    // Computes and stores again, unless `onlyIfChanged` and nothing changed.
    virtual bool Refresh(WORD index, int kind, bool onlyIfChanged);
    virtual bool HandlesIndex(WORD index) const = 0;
    virtual HRESULT GetResultCode() const { return m_resultCode; }
    // Fills the buffer when it takes the whole answer; sets *result.
    virtual bool Compute(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result) = 0;
    virtual bool ComputeAndStore(WORD index, void* output, DWORD outputSize, DWORD old,
                                 DWORD* result, int kind);
    virtual bool GetCacheName(WORD index, std::u16string& name);
    // Bytes of one element of the caller's buffer; 0 for answers without one.
    virtual DWORD GetElementSize(WORD index);
    // Bytes of `count` elements (0 when it would not fit 32 bits).
    virtual DWORD GetDataSize(WORD index, DWORD count);
    virtual bool ReadShortCache(WORD index, void* output, DWORD outputSize, DWORD old,
                                DWORD* result);
    virtual bool ReadLongCache(WORD index, void* output, DWORD outputSize, DWORD old, DWORD* result,
                               int mode);
    // `output` is the filled list, or none for a count alone.
    virtual bool WriteShortCache(WORD index, const void* output, DWORD count);
    virtual bool WriteLongCache(WORD index, const void* output, DWORD count, int kind);
    virtual bool IsChanged(WORD index, int kind, bool onlyIfChanged);
    virtual bool UseCache(int mode);

    IDeviceModelMgr* GetDeviceModelMgr() const { return m_manager; }
    CDevCapsCache* GetCache() const { return m_cache; }

  protected:
    // True when a buffer of `outputSize` bytes takes `count` elements.
    bool Fits(WORD index, const void* output, DWORD outputSize, DWORD count);
    // The caller's buffer as the store reads into it.
    DevCapsBuffer StoreBuffer(WORD index, void* output, DWORD outputSize);
    // The flag reads "On".
    bool IsFlagOn(const char* flag);

    IDeviceModelMgr* m_manager;
    CDevCapsCache* m_cache;
    HRESULT m_resultCode;
};

}  // namespace Zqpf
