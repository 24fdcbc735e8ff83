#pragma once
// The business methods the plug-in calls, by name. Names are case-sensitive on the server;
// each constant is spelled from its own identifier, so a name cannot drift from its constant.
#include <array>
#include <string_view>

namespace kx::plugin::method {

#define KX_BUSINESS_METHOD(name) inline constexpr std::string_view name = #name;

// Shared lookups
KX_BUSINESS_METHOD(Get_Account_SysParam)
// Contract list
KX_BUSINESS_METHOD(GetTrade_ZQZYHgxx_List_PT)
KX_BUSINESS_METHOD(GetTrade_ZQZYHgxx_List_Gjcx)
KX_BUSINESS_METHOD(Del_ZQZYHG_Hgxx)
// Contract editor
KX_BUSINESS_METHOD(Vivivod_GetZyqList)
KX_BUSINESS_METHOD(View_ZQZYHG_Hgxx)
KX_BUSINESS_METHOD(GetZqzyhg_ID)
KX_BUSINESS_METHOD(kxTradeMng_VIVIVOD_GetOtherRecordCount)
KX_BUSINESS_METHOD(kxTradeMng_VIVIVOD_GetAccountCode_List)
KX_BUSINESS_METHOD(TradeMngPlus_Check_JYR)
KX_BUSINESS_METHOD(Get_GDXWlist)
KX_BUSINESS_METHOD(GetZqzyhg_Kmbh)
KX_BUSINESS_METHOD(Qsbh_List2)
// Contract saving
KX_BUSINESS_METHOD(ADD_ZQZYHG_Hgxx)
KX_BUSINESS_METHOD(Edit_ZQZYHG_Hgxx)
KX_BUSINESS_METHOD(Update_Zyq_Vivivod)
KX_BUSINESS_METHOD(Del_VIVIVOD_FdzlxList)
KX_BUSINESS_METHOD(GetZqzyhg_Deletell)
// Pledged bonds
KX_BUSINESS_METHOD(Stock_List_Zqzy2)
// Segmented total interest
KX_BUSINESS_METHOD(VIVIVOD_FdzlxList)
KX_BUSINESS_METHOD(VIVIVOD_FdzlxAdd)
KX_BUSINESS_METHOD(VIVIVOD_FdzlxEdit)
KX_BUSINESS_METHOD(VIVIVOD_FdzlxItem)
KX_BUSINESS_METHOD(VIVIVOD_FdzlxDel)
// Repo rates
KX_BUSINESS_METHOD(GetZqzyhg_hgllList)
KX_BUSINESS_METHOD(GetZqzyhg_hgllAdd)
KX_BUSINESS_METHOD(GetZqzyhg_hgllEdit)
KX_BUSINESS_METHOD(GetZqzyhg_hgllItem)
KX_BUSINESS_METHOD(GetZqzyhg_hgllDel)
// Flow list
KX_BUSINESS_METHOD(GetTrade_ZQZYHgls_List)
KX_BUSINESS_METHOD(GetTrade_ZQZYHgls_List_GJCX)
KX_BUSINESS_METHOD(Del_ZQZYHG_HgLS)
// Flow editor and saving
KX_BUSINESS_METHOD(View_ZQZYHG_HgLS)
KX_BUSINESS_METHOD(kxTradeMng_ZQZYHG_GetXMXX)
KX_BUSINESS_METHOD(kxTradMng_ZQZYHG_GetZQZYHGLSJXTS)
KX_BUSINESS_METHOD(Get_Htbhlist)
KX_BUSINESS_METHOD(Add_ZQZYHG_HgLS)
KX_BUSINESS_METHOD(Edit_ZQZYHG_HgLS)
// Settlement import
KX_BUSINESS_METHOD(Zqzyhglsjx_Import_Check)
KX_BUSINESS_METHOD(AccountCode_List)
KX_BUSINESS_METHOD(Get_HgxxBh_Imp)
KX_BUSINESS_METHOD(Imp_Hgjxls_Zqzyhg)
// Interest list
KX_BUSINESS_METHOD(GetZqzyhglx_List)
KX_BUSINESS_METHOD(GetGpzyhg_Delhglx)
// Interest editor
KX_BUSINESS_METHOD(GetZqzyhglx_Item)
KX_BUSINESS_METHOD(GetZqzyhglx_Edit)
KX_BUSINESS_METHOD(GetZqzyhglx_Insert)
KX_BUSINESS_METHOD(GetGpzyhglx_GetXMXX)
// A record's history
KX_BUSINESS_METHOD(VIVIVOD_History)
// Deleted records and their restore
KX_BUSINESS_METHOD(VIVIVOD_DeletedList)
KX_BUSINESS_METHOD(VIVIVOD_Restore)
// List export
KX_BUSINESS_METHOD(GetZTMC_List_Trade)
// Daily control reports
KX_BUSINESS_METHOD(VIVIVOD_ReportPosition)
KX_BUSINESS_METHOD(VIVIVOD_ReportMaturity)
KX_BUSINESS_METHOD(VIVIVOD_ReportMaturityContracts)
KX_BUSINESS_METHOD(VIVIVOD_ReportAccruedSettled)

#undef KX_BUSINESS_METHOD

// Every name above, for checks that a server knows them all.
inline constexpr std::array kAll = {
    Get_Account_SysParam,
    GetTrade_ZQZYHgxx_List_PT,
    GetTrade_ZQZYHgxx_List_Gjcx,
    Del_ZQZYHG_Hgxx,
    Vivivod_GetZyqList,
    View_ZQZYHG_Hgxx,
    GetZqzyhg_ID,
    kxTradeMng_VIVIVOD_GetOtherRecordCount,
    kxTradeMng_VIVIVOD_GetAccountCode_List,
    TradeMngPlus_Check_JYR,
    Get_GDXWlist,
    GetZqzyhg_Kmbh,
    Qsbh_List2,
    ADD_ZQZYHG_Hgxx,
    Edit_ZQZYHG_Hgxx,
    Update_Zyq_Vivivod,
    Del_VIVIVOD_FdzlxList,
    GetZqzyhg_Deletell,
    Stock_List_Zqzy2,
    VIVIVOD_FdzlxList,
    VIVIVOD_FdzlxAdd,
    VIVIVOD_FdzlxEdit,
    VIVIVOD_FdzlxItem,
    VIVIVOD_FdzlxDel,
    GetZqzyhg_hgllList,
    GetZqzyhg_hgllAdd,
    GetZqzyhg_hgllEdit,
    GetZqzyhg_hgllItem,
    GetZqzyhg_hgllDel,
    GetTrade_ZQZYHgls_List,
    GetTrade_ZQZYHgls_List_GJCX,
    Del_ZQZYHG_HgLS,
    View_ZQZYHG_HgLS,
    kxTradeMng_ZQZYHG_GetXMXX,
    kxTradMng_ZQZYHG_GetZQZYHGLSJXTS,
    Get_Htbhlist,
    Add_ZQZYHG_HgLS,
    Edit_ZQZYHG_HgLS,
    Zqzyhglsjx_Import_Check,
    AccountCode_List,
    Get_HgxxBh_Imp,
    Imp_Hgjxls_Zqzyhg,
    GetZqzyhglx_List,
    GetGpzyhg_Delhglx,
    GetZqzyhglx_Item,
    GetZqzyhglx_Edit,
    GetZqzyhglx_Insert,
    GetGpzyhglx_GetXMXX,
    GetZTMC_List_Trade,
    VIVIVOD_ReportPosition,
    VIVIVOD_ReportMaturity,
    VIVIVOD_ReportMaturityContracts,
    VIVIVOD_ReportAccruedSettled,
    VIVIVOD_History,
    VIVIVOD_DeletedList,
    VIVIVOD_Restore,
};
static_assert(kAll.size() == 56);

}  // namespace kx::plugin::method
