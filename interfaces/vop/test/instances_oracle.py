#!/usr/bin/env python3
"""The node instances and function-node classes of the business process, as
gen/instances.json names them, against lists typed from the catalogue of
the process's nodes (never read from the generator or the tables).

    instances_oracle.py <build>/interfaces/vop/gen/instances.json
"""

from __future__ import annotations

import json
import sys
import unittest

MANIFEST = None

ZOL = "tarvel::zol::"
VOP = "tarvel::vop::"
ENUMS = VOP + "vtx::enums::"
STRUCTS = VOP + "vtx::structs::"
ARRAYS = VOP + "vtx::arrays::"
FUNCTIONS = VOP + "vtx::functions::"

RO, RW = "RO", "RW"

# The provided value nodes of the business process over the framework's
# converters, the business enumerations, the business records, arrays and
# vectors and the hardware-driver records, with their classes.
PROVIDED_CATALOGUE = {
    ZOL + "BoolConverter": {RO, RW},
    ZOL + "IntConverter": {RO},
    ZOL + "UIntConverter": {RO, RW},
    ZOL + "DecimalConverter": {RO},
    ZOL + "StringConverter": {RO, RW},
    VOP + "common::TristateConverter": {RO},
    ENUMS + "StateRfOperateConverter": {RO},
    ENUMS + "RfSampleTypeConverter": {RO},
    ENUMS + "StateMuteReadyConverter": {RO},
    ENUMS + "TypeProductConverter": {RW},
    ENUMS + "TypeDeviceConverter": {RO},
    ENUMS + "TypeUnitConverter": {RW},
    ENUMS + "UnitRoleConverter": {RO},
    ENUMS + "TypeChangedConverter": {RO},
    ENUMS + "LocalRemoteConverter": {RO},
    ENUMS + "AutomaticRfOnConverter": {RO},
    ENUMS + "InterlockModeConverter": {RO},
    ENUMS + "OutputModeConverter": {RO},
    ENUMS + "OperatingClassConverter": {RO},
    STRUCTS + "LogbookEntryConverter": {RO},
    STRUCTS + "SystemSyncParamsConverter": {RO},
    STRUCTS + "limits::LimitsConverter": {RO},
    STRUCTS + "FreqRangeConverter": {RW},
    STRUCTS + "PowerConverter": {RO},
    STRUCTS + "UnitBusModuleConverter": {RO},
    VOP + "common::StringTypeplateConverter": {RO},
    VOP + "common::typeplate::ServiceCodeVectorConverter": {RO},
    ARRAYS + "Array4Tristate4Converter": {RO},
    ARRAYS + "ArraySwitchPortConfig2Converter": {RW},
    ARRAYS + "VectorAmpBiasCurrentsConverter": {RO},
    ARRAYS + "VectorDeviceAndNumberConverter": {RO},
    ARRAYS + "VectorSwitchControlConfigConverter": {RW},
    ARRAYS + "VectorPathConfigAmpConverter": {RO},
    ARRAYS + "VectorPathConfigPabConverter": {RO},
    ARRAYS + "VectorPathConfigPdConverter": {RO},
    ARRAYS + "VectorSwitchControlSwitchConfigConverter": {RW},
    ARRAYS + "VectorSwitchPortSwitchConfigConverter": {RW},
    ARRAYS + "VectorRfPathConverter": {RW},
    STRUCTS + "AcbxAdcConverter": {RO},
    STRUCTS + "AcbxTemperatureConverter": {RO},
    STRUCTS + "AcbxVoltageConverter": {RO},
    STRUCTS + "AcbxGpioConverter": {RO},
    STRUCTS + "AcbxRegisterConverter": {RO},
    ARRAYS + "ArrayPresentAmpsConverter": {RO},
    ARRAYS + "ArrayPresentPdsConverter": {RO},
    ARRAYS + "ArrayPresentPabsConverter": {RO},
}

# The read-only provided nodes of the board interfaces: CDE preamplifier,
# CDE main amplifier, FG preamplifier, FG main amplifier, power detectors,
# power supply.
BOARD_CONVERTERS = [
    ENUMS + "AmpTypeConverter",
    ENUMS + "OpStateAmpInConverter",
    STRUCTS + "cde::PreAmpVoltageConverter",
    STRUCTS + "cde::PreAmpTemperatureConverter",
    STRUCTS + "cde::PreAmpGpioConverter",
    STRUCTS + "cde::PreAmpPotiConverter",
    STRUCTS + "PreAmpRfInDetConverter",
    STRUCTS + "CalRfInConverter",
    ARRAYS + "ArrayFloat8StepDot1Converter",
    VOP + "common::arrays::UintArray8Converter",
    VOP + "common::arrays::UintArray2Converter",
    STRUCTS + "cde::MainAmpCurrentConverter",
    STRUCTS + "cde::MainAmpVoltageConverter",
    STRUCTS + "cde::MainAmpTransistorsConverter",
    STRUCTS + "cde::MainAmpTemperatureConverter",
    STRUCTS + "cde::MainAmpGpioConverter",
    STRUCTS + "cde::MainAmpPotiConverter",
    STRUCTS + "fg::PreAmpCurrentConverter",
    STRUCTS + "fg::PreAmpVoltageConverter",
    STRUCTS + "fg::PreAmpTemperatureConverter",
    STRUCTS + "fg::PreAmpGpioConverter",
    STRUCTS + "fg::PreAmpPotiConverter",
    STRUCTS + "fg::PreAmpAssemblyCalConverter",
    STRUCTS + "fg::MainAmpCurrentConverter",
    STRUCTS + "fg::MainAmpVoltageConverter",
    STRUCTS + "fg::MainAmpTransistorsConverter",
    STRUCTS + "fg::MainAmpTemperatureConverter",
    STRUCTS + "fg::MainAmpGpioConverter",
    VOP + "common::arrays::UintArray6Converter",
    STRUCTS + "fg::MainAmpDriversConverter",
    ENUMS + "PdTypeConverter",
    STRUCTS + "CalConverter",
    STRUCTS + "cde::PdPotiConverter",
    STRUCTS + "cde::PdVoltageConverter",
    STRUCTS + "PdProbesConverter",
    STRUCTS + "fg::PdPotiConverter",
    STRUCTS + "fg::PdTemperatureConverter",
    STRUCTS + "fg::PdVoltageConverter",
    STRUCTS + "PabGpioConverter",
]

# The required business value nodes: of the other units and devices, the
# system configuration and the type plates.
REQUIRED_BUSINESS = {
    ZOL + "BoolConverter": {RO, RW},
    ZOL + "UIntConverter": {RO, RW},
    ZOL + "DecimalConverter": {RO},
    ZOL + "StringConverter": {RO, RW},
    VOP + "common::TristateConverter": {RO},
    VOP + "common::StringTypeplateConverter": {RO},
    VOP + "common::StringVectorConverter": {RO},
    VOP + "common::BoolVectorConverter": {RO},
    ENUMS + "LocalRemoteConverter": {RO},
    ENUMS + "OperatingClassConverter": {RO},
    ENUMS + "OutputModeConverter": {RO},
    ENUMS + "RfSampleTypeConverter": {RO},
    ENUMS + "StateMuteReadyConverter": {RO},
    ENUMS + "StateRfOperateConverter": {RO},
    ENUMS + "TypeChangedConverter": {RO},
    ENUMS + "TypeDeviceConverter": {RO},
    ENUMS + "TypeProductConverter": {RW},
    ENUMS + "TypeUnitConverter": {RW},
    ENUMS + "UnitRoleConverter": {RO},
    STRUCTS + "FreqRangeConverter": {RW},
    STRUCTS + "LogbookEntryConverter": {RO},
    STRUCTS + "PowerConverter": {RO},
    STRUCTS + "UnitBusModuleConverter": {RO},
    ARRAYS + "Array4Tristate4Converter": {RO},
    ARRAYS + "ArraySwitchPortConfig2Converter": {RW},
    ARRAYS + "VectorAmpBiasCurrentsConverter": {RO},
    ARRAYS + "VectorDeviceConfigConverter": {RO},
    ARRAYS + "VectorPathConfigAmpConverter": {RO},
    ARRAYS + "VectorPathConfigPabConverter": {RO},
    ARRAYS + "VectorPathConfigPdConverter": {RO},
    ARRAYS + "VectorSwitchControlSwitchConfigConverter": {RW},
    ARRAYS + "VectorSwitchPortSwitchConfigConverter": {RW},
    ARRAYS + "VectorUnitConnectionConverter": {RO},
    STRUCTS + "limits::LimitsConverter": {RO},
}

# The required amplifier and unit-settings nodes, and the power detectors'.
REQUIRED_AMPLIFIERS = [
    ENUMS + "AmpTypeConverter",
    ENUMS + "OpStateAmpInConverter",
    STRUCTS + "cde::PreAmpVoltageConverter",
    STRUCTS + "cde::PreAmpTemperatureConverter",
    STRUCTS + "cde::PreAmpGpioConverter",
    STRUCTS + "cde::PreAmpPotiConverter",
    STRUCTS + "PreAmpRfInDetConverter",
    STRUCTS + "CalRfInConverter",
    ENUMS + "AutomaticRfOnConverter",
    ENUMS + "InterlockModeConverter",
]
REQUIRED_DETECTORS = [
    ENUMS + "PdTypeConverter",
    STRUCTS + "CalConverter",
    STRUCTS + "cde::PdPotiConverter",
    STRUCTS + "cde::PdVoltageConverter",
    STRUCTS + "PdProbesConverter",
]

# The required function-node classes of the process, by catalogue.
REQUIRED_FUNCTION_NODES = [
    VOP + "common::RequiredBoolToVoidFunctionNode",
    VOP + "common::RequiredFunctionBoolVoidNode",
    VOP + "common::RequiredVoidToBoolFunctionNode",
    VOP + "common::RequiredVoidToVoidFunctionNode",
    VOP + "common::functions::RequiredBoolBoolNode",
    VOP + "common::functions::RequiredBoolUnsignedNode",
    FUNCTIONS + "RequiredBoolSelectPathGroupSystemNode",
    FUNCTIONS + "RequiredBoolUintBoolNode",
    FUNCTIONS + "RequiredBoolUintStringNode",
    FUNCTIONS + "RequiredLimitCurrGetNode",
    FUNCTIONS + "RequiredLimitCurrSetNode",
    FUNCTIONS + "RequiredLimitTempGetNode",
    FUNCTIONS + "RequiredLimitTempSetNode",
    FUNCTIONS + "RequiredVoidAutomaticRfOnNode",
    FUNCTIONS + "RequiredVoidInterlockModeNode",
    VOP + "vtx::logbook::RequiredAddNode",
] + [
    FUNCTIONS + name
    for name in (
        "RequiredBoolAmpBiasCurrentNode", "RequiredBoolAmpsPercentNode", "RequiredBoolRfPathConfNode",
        "RequiredPdProbeMvGetUnitNode", "RequiredPreAmpDetBiasCalExecuteNode", "RequiredRfOnMainAmpsNode",
        "RequiredRfOnPowerSuppliesNode", "RequiredRfOnPreAmpsNode", "RequiredRfPathConfPathIndexNode",
        "RequiredSwitchPortConfigGetAllNode", "RequiredSwitchPortPositionSetNode", "RequiredUnitAmpPotiSetNode",
        "RequiredUnitPdPotiSetNode", "RequiredUnitPotiSetNode", "RequiredUnitPotiVoltPreDrvSetNode",
        "RequiredVoidLocalRemoteNode",
        "RequiredBoolCalNode", "RequiredBoolCalRfInNode", "RequiredBoolOpStateAmpNode", "RequiredBoolU12Node",
        "RequiredBoolU7Node",
        "cde::RequiredBoolDacAmpPreNode", "cde::RequiredBoolPotiAmpPreSetNode", "cde::RequiredBoolPotiPdSetNode",
        "RequiredBoolGainNode", "RequiredBoolOperatingClassNode", "RequiredBoolOutputModeNode",
        "RequiredBoolRfPathSettingsNode", "RequiredBoolSelectPathGroupDeviceNode", "RequiredPabPotiGetNode",
        "RequiredPabPotiSetNode", "RequiredPdProbeMvGetDeviceNode", "RequiredPreAmpGainGetNode",
        "RequiredPreAmpGainSetNode", "RequiredRfPathAmpValueGetNode", "RequiredRfPathAmpValueSetNode",
        "RequiredRfPathPdValueGetNode", "RequiredRfPathPdValueSetNode", "RequiredSwitchPortSwitchConfigGetAllNode",
        "RequiredVoidOperatingClassNode", "RequiredVoidOutputModeNode", "RequiredVoidPathConfigPabNode",
        "RequiredVoidRfSampleTypeSettingNode", "RequiredVoidUnitBusModuleNode", "RequiredVoidUnitBusModulePdNode",
        "RequiredVoidUnitBusPabNode",
    )
]
# Provided by other processes: no provided twin in the business process.
REQUIRED_ONLY = {
    VOP + "vtx::logbook::RequiredAddNode",
    FUNCTIONS + "RequiredBoolUintBoolNode",
    FUNCTIONS + "RequiredBoolUintStringNode",
    FUNCTIONS + "RequiredBoolRfPathSettingsNode",
}

# Value types of the typed change signals the process adds (beside the
# framework's), by the converter that gives them.
SIGNAL_CONVERTERS = [
    STRUCTS + "FreqRangeConverter",
    ARRAYS + "VectorSwitchControlSwitchConfigConverter",
    ARRAYS + "VectorSwitchPortSwitchConfigConverter",
    STRUCTS + "PdProbesConverter",
    ARRAYS + "VectorDeviceConfigConverter",
    ARRAYS + "VectorSwitchControlConfigConverter",
    ARRAYS + "ArraySwitchPortConfig2Converter",
    ENUMS + "TypeUnitConverter",
    VOP + "common::TristateConverter",
    STRUCTS + "LogbookEntryConverter",
]

TEMPLATES = {
    ("provided", RO): "ProvidedReadOnlyValueNode",
    ("provided", RW): "ProvidedValueNode",
    ("required", RO): "RequiredReadOnlyValueNode",
    ("required", RW): "RequiredValueNode",
}


def _kinds(side: str) -> dict[str, set[str]]:
    """Converter -> RO/RW of the business component's nodes on one side."""
    found: dict[str, set[str]] = {}
    component = MANIFEST["components"]["tarvel::vop::vtx::BusinessComponent"]
    for entry in component["instances"]:
        for (template_side, kind), template in TEMPLATES.items():
            if template_side == side and template in entry["templates"]:
                found.setdefault(entry["converter"], set()).add(kind)
    return found


class BusinessProcessInstances(unittest.TestCase):
    def test_the_typed_lists_have_the_counts_of_their_catalogues(self):
        self.assertEqual(len(PROVIDED_CATALOGUE), 46)
        self.assertEqual(sum(1 for kinds in PROVIDED_CATALOGUE.values() if kinds == {RW}), 8)
        self.assertEqual(len(set(BOARD_CONVERTERS)), 39)
        self.assertEqual(len(REQUIRED_BUSINESS), 34)
        self.assertEqual(sum(1 for kinds in REQUIRED_BUSINESS.values() if RO in kinds), 28)
        self.assertEqual(len(set(REQUIRED_FUNCTION_NODES)), 62)

    def test_provided_nodes_are_the_catalogue_and_the_board_values(self):
        expected = dict(PROVIDED_CATALOGUE)
        for converter in BOARD_CONVERTERS:
            self.assertNotIn(converter, expected)
            expected[converter] = {RO}
        self.assertEqual(_kinds("provided"), expected)

    def test_required_nodes_are_the_business_amplifier_and_detector_instances(self):
        expected = dict(REQUIRED_BUSINESS)
        for converter in REQUIRED_AMPLIFIERS + REQUIRED_DETECTORS:
            self.assertNotIn(converter, expected)
            expected[converter] = {RO}
        self.assertEqual(len(expected), 49)
        self.assertEqual(_kinds("required"), expected)

    def test_required_function_nodes_and_their_provided_twins(self):
        functions = MANIFEST["components"]["tarvel::vop::vtx::BusinessComponent"]["functionNodes"]
        self.assertEqual(sorted(functions["required"]), sorted(REQUIRED_FUNCTION_NODES))
        twins = [name for name in REQUIRED_FUNCTION_NODES if name.replace("::Required", "::Provided") in functions["provided"]]
        self.assertEqual(len(twins), 58)
        self.assertEqual(set(REQUIRED_FUNCTION_NODES) - set(twins), REQUIRED_ONLY)

    def test_each_package_converter_is_built_once_in_one_area_with_every_template(self):
        used = set(_kinds("provided")) | set(_kinds("required"))
        owners: dict[str, list[str]] = {}
        templates: dict[str, list[str]] = {}
        value_types: dict[str, str] = {}
        for area, entry in MANIFEST["areas"].items():
            for converter in entry["converters"]:
                owners.setdefault(converter["converter"], []).append(area)
                templates[converter["converter"]] = converter["templates"]
                value_types[converter["converter"]] = converter["valueType"]
        self.assertFalse([name for name in owners if name.startswith(ZOL)])
        for converter in sorted(used):
            with self.subTest(converter):
                if converter.startswith(ZOL):
                    self.assertNotIn(converter, owners)
                    continue
                self.assertEqual(len(owners.get(converter, [])), 1)
                self.assertTrue(
                    {"ProvidedReadOnlyValueNode", "ProvidedValueNode", "RequiredValueNode",
                     "RequiredReadOnlyValueNode"} <= set(templates[converter]))
        for converter in SIGNAL_CONVERTERS:
            self.assertIn("ValueNodeSignal", templates[converter], converter)
            self.assertIn("ValueNode", templates[converter], converter)
        self.assertEqual(value_types[ARRAYS + "VectorRfPathConverter"], "std::vector<unsigned long long>")
        self.assertEqual(value_types[ARRAYS + "ArraySwitchPortConfig2Converter"],
                         "std::array<tarvel::vop::vtx::structs::SwitchConfig, 2>")
        self.assertEqual(value_types[ARRAYS + "ArrayPresentPabsConverter"],
                         "std::array<std::array<tarvel::vop::vtx::structs::PresentPab, 3>, 2>")


if __name__ == "__main__":
    with open(sys.argv.pop(1), encoding="utf-8") as manifest:
        MANIFEST = json.load(manifest)
    unittest.main()
