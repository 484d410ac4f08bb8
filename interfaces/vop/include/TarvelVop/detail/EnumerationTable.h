#pragma once

// The enumeration table of the package: for every enumeration its rows in
// number order, each row the enumerator and its JSON text. Row n is
// enumerator n; numbers are stored (EEPROM blocks), so rows are only ever
// appended, never reordered or removed. Texts are case-sensitive and exact.
//
// Each entry is an X-macro over ROW(enumerator, "text"); the type headers
// expand it with TARVEL_VOP_DEFINE_ENUM and TARVEL_VOP_DEFINE_ENUM_TEXTS
// (TarvelVop/detail/Enumeration.h).

// tarvel::vop::common::typeplate::ActionServiceCode
#define TARVEL_VOP_ENUM_common_typeplate_ActionServiceCode(ROW) \
    ROW(ServiceCircular, "ServiceCircular")                     \
    ROW(PartiallyExecuted, "PartiallyExecuted")                 \
    ROW(AllLikeAction2, "AllLikeAction2")                       \
    ROW(AllLikeAction2And3, "AllLikeAction2And3")

// tarvel::vop::vtx::enums::Generation
#define TARVEL_VOP_ENUM_vtx_enums_Generation(ROW) \
    ROW(Unknown, "Unknown")                       \
    ROW(VTA520, "VTA520")                         \
    ROW(VTx930, "VTx930")

// tarvel::vop::vtx::enums::LogbookEntryType
#define TARVEL_VOP_ENUM_vtx_enums_LogbookEntryType(ROW) \
    ROW(info, "I")                                      \
    ROW(warning, "W")                                   \
    ROW(error, "E")

// tarvel::vop::vtx::enums::TypeProduct
#define TARVEL_VOP_ENUM_vtx_enums_TypeProduct(ROW) \
    ROW(VTA930, "VTA930")                          \
    ROW(VTL930, "VTL930")                          \
    ROW(VTA410, "VTA410")                          \
    ROW(VTA520, "VTA520")

// tarvel::vop::vtx::enums::OperatingClass
#define TARVEL_VOP_ENUM_vtx_enums_OperatingClass(ROW) \
    ROW(AB, "AB")                                     \
    ROW(step1, "step1")                               \
    ROW(step2, "step2")                               \
    ROW(step3, "step3")                               \
    ROW(step4, "step4")                               \
    ROW(step5, "step5")                               \
    ROW(step6, "step6")                               \
    ROW(step7, "step7")                               \
    ROW(step8, "step8")                               \
    ROW(A, "A")

// tarvel::vop::vtx::enums::OutputMode
#define TARVEL_VOP_ENUM_vtx_enums_OutputMode(ROW) \
    ROW(VSWR, "VSWR")                             \
    ROW(increased1, "increased1")                 \
    ROW(increased2, "increased2")                 \
    ROW(increased3, "increased3")                 \
    ROW(increased4, "increased4")                 \
    ROW(increased5, "increased5")                 \
    ROW(increased6, "increased6")                 \
    ROW(increased7, "increased7")                 \
    ROW(increased8, "increased8")                 \
    ROW(increased9, "increased9")                 \
    ROW(Power, "Power")

// tarvel::vop::vtx::enums::InterlockMode
#define TARVEL_VOP_ENUM_vtx_enums_InterlockMode(ROW) \
    ROW(interactive, "interactive")                  \
    ROW(automatic, "automatic")

// tarvel::vop::vtx::enums::SystemConfigRole
#define TARVEL_VOP_ENUM_vtx_enums_SystemConfigRole(ROW) \
    ROW(unit, "unit")                                   \
    ROW(device, "device")

// tarvel::vop::vtx::enums::FreqRange
#define TARVEL_VOP_ENUM_vtx_enums_FreqRange(ROW) \
    ROW(undefined, "undefined")                  \
    ROW(A, "A")                                  \
    ROW(AB, "AB")                                \
    ROW(BC, "BC")                                \
    ROW(CDE, "CDE")                              \
    ROW(DE, "DE")                                \
    ROW(F, "F")                                  \
    ROW(FG, "FG")

// tarvel::vop::vtx::enums::AmpType
#define TARVEL_VOP_ENUM_vtx_enums_AmpType(ROW) \
    ROW(undefined, "undefined")                \
    ROW(preAmpCDE, "preAmpCDE")                \
    ROW(mainAmpCDE, "mainAmpCDE")              \
    ROW(prePreAmpAB, "prePreAmpAB")            \
    ROW(preAmpAB, "preAmpAB")                  \
    ROW(mainAmpAB, "mainAmpAB")                \
    ROW(preAmpF, "preAmpF")                    \
    ROW(preAmpFG, "preAmpFG")                  \
    ROW(mainAmpFG, "mainAmpFG")                \
    ROW(preAmpBC, "preAmpBC")                  \
    ROW(mainAmpBC, "mainAmpBC")

// tarvel::vop::vtx::enums::AmpRole
#define TARVEL_VOP_ENUM_vtx_enums_AmpRole(ROW) \
    ROW(undefined, "undefined")                \
    ROW(pre, "pre")                            \
    ROW(main, "main")

// tarvel::vop::vtx::enums::PdType
#define TARVEL_VOP_ENUM_vtx_enums_PdType(ROW) \
    ROW(undefined, "undefined")               \
    ROW(cdeInternal, "cdeInternal")           \
    ROW(cdeCombiner, "cdeCombiner")           \
    ROW(fg, "fg")

// tarvel::vop::vtx::enums::PabType
#define TARVEL_VOP_ENUM_vtx_enums_PabType(ROW) \
    ROW(undefined, "undefined")                \
    ROW(lambda, "lambda")                      \
    ROW(lambda4Hu, "lambda4Hu")                \
    ROW(meanwell4Hu, "meanwell4Hu")            \
    ROW(rsp20005Hu, "rsp20005Hu")

// tarvel::vop::vtx::enums::AcbType
// One ACB type exists; 0 stays the "nothing read yet" value of every field.
#define TARVEL_VOP_ENUM_vtx_enums_AcbType(ROW) \
    ROW(undefined, "undefined")                \
    ROW(acbx, "acbx")

// tarvel::vop::vtx::enums::OpStateAmpOut
#define TARVEL_VOP_ENUM_vtx_enums_OpStateAmpOut(ROW) \
    ROW(off, "off")                                  \
    ROW(standby, "standby")                          \
    ROW(operate, "operate")                          \
    ROW(biasCurrentCal, "biasCurrentCal")

// tarvel::vop::vtx::enums::TypeUnit
// The unit type designations: model, band and power class; numbers are
// stored in the unit block of the ACB EEPROM.
#define TARVEL_VOP_ENUM_vtx_enums_TypeUnit(ROW) \
    ROW(undefined, "undefined")                 \
    ROW(VTA930AB500, "VTA930AB500")             \
    ROW(VTA930AB1000, "VTA930AB1000")           \
    ROW(VTA930AB2000, "VTA930AB2000")           \
    ROW(VTA930BC250, "VTA930BC250")             \
    ROW(VTA930BC500, "VTA930BC500")             \
    ROW(VTA930BC1000, "VTA930BC1000")           \
    ROW(VTA930CDE100, "VTA930CDE100")           \
    ROW(VTA930CDE200, "VTA930CDE200")           \
    ROW(VTA930CDE400, "VTA930CDE400")           \
    ROW(VTA930DE100, "VTA930DE100")             \
    ROW(VTA930DE200, "VTA930DE200")             \
    ROW(VTA930F50, "VTA930F50")                 \
    ROW(VTA930F100, "VTA930F100")               \
    ROW(VTA930FG50, "VTA930FG50")               \
    ROW(VTA930FG100, "VTA930FG100")             \
    ROW(VTA930FG200, "VTA930FG200")             \
    ROW(VTL930AB500, "VTL930AB500")             \
    ROW(VTL930AB1000, "VTL930AB1000")           \
    ROW(VTL930AB2000, "VTL930AB2000")           \
    ROW(VTL930BC250, "VTL930BC250")             \
    ROW(VTL930BC500, "VTL930BC500")             \
    ROW(VTL930BC1000, "VTL930BC1000")           \
    ROW(VTL930CDE100, "VTL930CDE100")           \
    ROW(VTL930CDE200, "VTL930CDE200")           \
    ROW(VTL930CDE400, "VTL930CDE400")           \
    ROW(VTL930DE100, "VTL930DE100")             \
    ROW(VTL930DE200, "VTL930DE200")             \
    ROW(VTL930F50, "VTL930F50")                 \
    ROW(VTL930F100, "VTL930F100")               \
    ROW(VTL930FG50, "VTL930FG50")               \
    ROW(VTL930FG100, "VTL930FG100")             \
    ROW(VTL930FG200, "VTL930FG200")             \
    ROW(VTA410A100, "VTA410A100")               \
    ROW(VTA410A250, "VTA410A250")               \
    ROW(VTA410AB100, "VTA410AB100")             \
    ROW(VTA410AB250, "VTA410AB250")             \
    ROW(VTA930A1000, "VTA930A1000")             \
    ROW(VTA930A2000, "VTA930A2000")             \
    ROW(VTA930A4000, "VTA930A4000")             \
    ROW(VTL930A1000, "VTL930A1000")             \
    ROW(VTL930A2000, "VTL930A2000")             \
    ROW(VTL930A4000, "VTL930A4000")             \
    ROW(VTA930BCDE200, "VTA930BCDE200")         \
    ROW(VTL930BCDE200, "VTL930BCDE200")

// tarvel::vop::vtx::enums::cde::DacAmpMain
#define TARVEL_VOP_ENUM_vtx_enums_cde_DacAmpMain(ROW) \
    ROW(vGateTrans0, "vGateTrans0")                   \
    ROW(vGateTrans1, "vGateTrans1")                   \
    ROW(vGateTrans2, "vGateTrans2")                   \
    ROW(vGateTrans3, "vGateTrans3")                   \
    ROW(vGateTrans4, "vGateTrans4")                   \
    ROW(vGateTrans5, "vGateTrans5")                   \
    ROW(vGateTrans6, "vGateTrans6")                   \
    ROW(vGateTrans7, "vGateTrans7")                   \
    ROW(vGateDrv0, "vGateDrv0")                       \
    ROW(vGateDrv1, "vGateDrv1")

// tarvel::vop::vtx::enums::cde::PotiAmpMain
#define TARVEL_VOP_ENUM_vtx_enums_cde_PotiAmpMain(ROW) \
    ROW(thrCntrl, "thrCntrl")                          \
    ROW(currDrain, "currDrain")                        \
    ROW(currGate, "currGate")                          \
    ROW(voltPreDrv, "voltPreDrv")

// tarvel::vop::vtx::enums::cde::GpioAmpMain
#define TARVEL_VOP_ENUM_vtx_enums_cde_GpioAmpMain(ROW) \
    ROW(vdd1Off, "vdd1Off")                            \
    ROW(vdd2Off, "vdd2Off")                            \
    ROW(onOffP6V, "onOffP6V")                          \
    ROW(onOffM6V, "onOffM6V")

// tarvel::vop::vtx::enums::cde::DacAmpPre
#define TARVEL_VOP_ENUM_vtx_enums_cde_DacAmpPre(ROW) \
    ROW(thrPwrIn, "thrPwrIn")                        \
    ROW(thrPwrLim, "thrPwrLim")                      \
    ROW(detBias, "detBias")                          \
    ROW(vAttCtrl, "vAttCtrl")

// tarvel::vop::vtx::enums::cde::PotiAmpPre
#define TARVEL_VOP_ENUM_vtx_enums_cde_PotiAmpPre(ROW) \
    ROW(thrCntrl, "thrCntrl")

// tarvel::vop::vtx::enums::cde::PotiPd
#define TARVEL_VOP_ENUM_vtx_enums_cde_PotiPd(ROW) \
    ROW(rflOffset, "rflOffset")                   \
    ROW(fwdOffset, "fwdOffset")

// tarvel::vop::vtx::enums::fg::DacAmpMain
#define TARVEL_VOP_ENUM_vtx_enums_fg_DacAmpMain(ROW) \
    ROW(vGateTrans0, "vGateTrans0")                  \
    ROW(vGateTrans1, "vGateTrans1")                  \
    ROW(vGateTrans2, "vGateTrans2")                  \
    ROW(vGateTrans3, "vGateTrans3")                  \
    ROW(vGateTrans4, "vGateTrans4")                  \
    ROW(vGateTrans5, "vGateTrans5")                  \
    ROW(vGateDrv, "vGateDrv")                        \
    ROW(vGatePreDrv, "vGatePreDrv")                  \
    ROW(iDMaxOffset, "iDMaxOffset")                  \
    ROW(tempTest, "tempTest")

// tarvel::vop::vtx::enums::fg::GpioAmpMain
#define TARVEL_VOP_ENUM_vtx_enums_fg_GpioAmpMain(ROW) \
    ROW(vdd1Off, "vdd1Off")                           \
    ROW(vPreOn, "vPreOn")                             \
    ROW(zeroGate, "zeroGate")

// tarvel::vop::vtx::enums::fg::GpioAmpPre
#define TARVEL_VOP_ENUM_vtx_enums_fg_GpioAmpPre(ROW) \
    ROW(preGateOffReq, "preGateOffReq")              \
    ROW(vddOffReq, "vddOffReq")                      \
    ROW(leAdrf5720, "leAdrf5720")                    \
    ROW(attD0, "attD0")                              \
    ROW(attD1, "attD1")                              \
    ROW(attD2, "attD2")                              \
    ROW(attD3, "attD3")                              \
    ROW(attD4, "attD4")                              \
    ROW(attD5, "attD5")                              \
    ROW(preTempSw, "preTempSw")                      \
    ROW(preVgFailTest, "preVgFailTest")

// tarvel::vop::vtx::enums::fg::DacAmpPre
#define TARVEL_VOP_ENUM_vtx_enums_fg_DacAmpPre(ROW) \
    ROW(dacVref, "dacVref")                         \
    ROW(acgAdjust, "acgAdjust")                     \
    ROW(tempRef, "tempRef")                         \
    ROW(odrRef, "odrRef")

// tarvel::vop::vtx::enums::fg::PotiAmpPre
#define TARVEL_VOP_ENUM_vtx_enums_fg_PotiAmpPre(ROW) \
    ROW(vGateCha3024, "vGateCha3024")                \
    ROW(vGateHmc998, "vGateHmc998")                  \
    ROW(vGateHmc994, "vGateHmc994")                  \
    ROW(scalePwrInC, "scalePwrInC")

// tarvel::vop::vtx::enums::fg::PotiPd
#define TARVEL_VOP_ENUM_vtx_enums_fg_PotiPd(ROW) \
    ROW(vlPwrC, "vlPwrC")                        \
    ROW(reflPwrC, "reflPwrC")

// tarvel::vop::vtx::enums::fg::GpioPd
#define TARVEL_VOP_ENUM_vtx_enums_fg_GpioPd(ROW) \
    ROW(tempSwMp, "tempSwMp")                    \
    ROW(potiReset, "potiReset")                  \
    ROW(fpgaIsMaster, "fpgaIsMaster")

// tarvel::vop::vtx::enums::fg::PreAmpAssemblyCal
#define TARVEL_VOP_ENUM_vtx_enums_fg_PreAmpAssemblyCal(ROW) \
    ROW(vGateCha3024, "vGateCha3024")                       \
    ROW(vGateHmc998, "vGateHmc998")                         \
    ROW(vGateHmc994, "vGateHmc994")                         \
    ROW(scalePwrInC, "scalePwrInC")                         \
    ROW(odrRef, "odrRef")                                   \
    ROW(tempRef, "tempRef")                                 \
    ROW(vRef, "vRef")
