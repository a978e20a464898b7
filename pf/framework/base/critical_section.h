// The framework's lock object.  The process-wide locks (description cache,
// resource table, attribute-keyword cache, custom forms...) are static
// objects of this class, so they exist before the first caller and live until
// the module unloads.
#pragma once

#include "platform/sync.h"

namespace Zqpf {

class CCriticalSection2 {
public:
    CCriticalSection2() { InitializeCriticalSection(&m_cs); }
    virtual ~CCriticalSection2() { DeleteCriticalSection(&m_cs); }
    CCriticalSection2(const CCriticalSection2&) = delete;
    CCriticalSection2& operator=(const CCriticalSection2&) = delete;

    void Enter() { EnterCriticalSection(&m_cs); }
    void Leave() { LeaveCriticalSection(&m_cs); }
    // Callers that use the platform's functions directly.
    LPCRITICAL_SECTION Get() { return &m_cs; }

private:
    CRITICAL_SECTION m_cs;
};

// Holds a CCriticalSection2 for one scope.
class CCriticalSectionLock {
public:
    explicit CCriticalSectionLock(CCriticalSection2& cs) : m_cs(cs) { m_cs.Enter(); }
    ~CCriticalSectionLock() { m_cs.Leave(); }
    CCriticalSectionLock(const CCriticalSectionLock&) = delete;
    CCriticalSectionLock& operator=(const CCriticalSectionLock&) = delete;

private:
    CCriticalSection2& m_cs;
};

}  // namespace Zqpf
