// The finishing items whose values map onto several features, onto a
// feature whose keywords carry two positions at once, or onto other items:
// the staple position (326), the punch position (344), the binding-margin
// edge (325), stapling and punching of mixed paper sizes (342, 343), the
// punch-hole kind (445) and the tab-coated paper switch of coil punching
// (1360).  The classes reach each other only through item numbers, so a
// model whose description serves one of those items itself is followed.
#pragma once

#include <vector>

#include "framework/items/adapters/ddm_adapter.h"

namespace Zqpf {

// Position values of items 326 and 344: two bytes of edge codes (1 top, 2
// bottom, 3 left, 4 right), repeated for two points, plus 8 for four
// staples, the two edges that meet at the corner of a single staple.
constexpr LONG kEdgeNone = 0;
constexpr LONG kEdgeTop2 = 0x0101;
constexpr LONG kEdgeBottom2 = 0x0202;
constexpr LONG kEdgeLeft2 = 0x0303;
constexpr LONG kEdgeRight2 = 0x0404;
constexpr LONG kEdgeTop4 = 0x0909;
constexpr LONG kEdgeBottom4 = 0x0A0A;
constexpr LONG kEdgeLeft4 = 0x0B0B;
constexpr LONG kEdgeRight4 = 0x0C0C;
constexpr LONG kCornerTopLeft = 0x0103;
constexpr LONG kCornerTopRight = 0x0104;
constexpr LONG kCornerBottomLeft = 0x0203;
constexpr LONG kCornerBottomRight = 0x0204;
constexpr LONG kCornerTopLeftBoth = 0x0306;  // top-left in both orientations
constexpr LONG kEdgeMixedSingle = 0x0606;
constexpr LONG kEdgeMixedMulti = 0x0707;

class CDdmAdpt_StapleEdge : public CDdmAdapter {
  public:
    explicit CDdmAdpt_StapleEdge(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_StapleEdge"; }

  private:
    // Mixed-size stapling off, four staples, then the edge; the last failed
    // write's result wins.
    HRESULT SetFourStapleEdge(DEVMODEW* dm, DWORD size, const char* edge);
};

class CDdmAdpt_PunchEdge : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PunchEdge(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_PunchEdge"; }
};

// The binding edge (0 none, 1 top, 2 bottom, 3 left, 4 right), kept in the
// binding position of item 267 and chosen by orientation (item 7) and the
// N-up layout (item 295) when written.
class CDdmAdpt_MarginEdge : public CDdmAdapter {
  public:
    explicit CDdmAdpt_MarginEdge(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_MarginEdge"; }
};

// One record of the binding-position choice: orientation (item 7), N-up
// kind (1: one, four, nine or sixteen pages a sheet; 2: two, eight or
// thirty-two), the binding position written to item 267, the edge.
struct MarginEdgeRule {
    LONG orientation;
    LONG nupKind;
    LONG bindingPosition;
    LONG edge;
};

// 0 off, 1 single staple, 2 two staples, for mixed paper sizes.
class CDdmAdpt_MixStaple : public CDdmAdapter {
  public:
    explicit CDdmAdpt_MixStaple(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_MixStaple"; }
};

// 0 or 1: punching of mixed paper sizes.  Writes are accepted and change
// nothing: a 1 names no hole kind to choose.
class CDdmAdpt_MixPunch : public CDdmAdapter {
  public:
    explicit CDdmAdpt_MixPunch(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_MixPunch"; }
};

// The hole kind: 0 two holes (or none), 1 four, 2 three, 3 coil punching.
class CDdmAdpt_PunchHoleSetting : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PunchHoleSetting(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_PunchHoleSetting"; }
};

// 1 when coil punching runs on tab-coated paper.
class CDdmAdpt_UseTabCoatPaper : public CDdmAdapter {
  public:
    explicit CDdmAdpt_UseTabCoatPaper(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_UseTabCoatPaper"; }
};

}  // namespace Zqpf
