"""Schema, function-type and metadata texts typed by hand from the interface
descriptions, blanks included, never produced by the generator. Where a
description gives a text as a concatenation of quoted pieces, the pieces are
typed and joined here.

CASES lists what the generator must reproduce from the tables:
(label, what, reference, expected) with what one of
- "type": the schema of the type named by reference,
- "function": the function-type fragment of the function type,
- "node": the metadata of (interface definition, node),
- "node-schema": the schema of (interface definition, node) alone.
"""

# -- limit types and functions -----------------------------------------------

CURRENTS = (
    '{"enum" : ["notUsed", "cdeMainDrvMin", "cdeMainDrvMax", "cdeMainPreDrvMin", "cdeMainPreDrvMax", '
    '"cdeMainTransMin", "cdeMainTransMax", "fgMainDrvMin", "fgMainDrvMax", "fgMainPreDrvMin", '
    '"fgMainPreDrvMax", "fgMainTransMin", "fgMainTransMax", "fgPreHmc998Min", "fgPreHmc998Max", '
    '"fgPreHmc994Min", "fgPreHmc994Max"]}'
)
TEMPS = (
    '{"enum" : ["notUsed", "cdeMainMax", "cdePreMax", "fgMainPixiMax", "fgMainTransMax", "fgMainDrvMax", '
    '"fgPreMax", "fgPreOvenMax"]}'
)
FREQ_RANGE = '{"enum" : ["undefined", "A", "AB", "BC", "CDE", "DE", "F", "FG"]}'

CURRENT_WITH_TYPE = (
    '{ "type": "object","properties" : {"value": {"maximum": 19999, "minimum": 0, "multipleOf": 1, "type": "number"}, "type": '
    + CURRENTS
    + '},"required": ["value", "type"], "maxProperties" : 2}'
)
# "The same with "maximum" 199 and the Temps schema."
TEMP_WITH_TYPE = (
    '{ "type": "object","properties" : {"value": {"maximum": 199, "minimum": 0, "multipleOf": 1, "type": "number"}, "type": '
    + TEMPS
    + '},"required": ["value", "type"], "maxProperties" : 2}'
)
LIMITS = (
    '{ "type": "object","properties" : {"freqRange": '
    + FREQ_RANGE
    + ', "currents": '
    + '{"type": "array","items": '
    + CURRENT_WITH_TYPE
    + ',"minItems": 16,"maxItems": 16}'
    + ', "temps": '
    + '{"type": "array","items": '
    + TEMP_WITH_TYPE
    + ',"minItems": 8,"maxItems": 8}'
    + '},"required": ["freqRange", "currents", "temps"], "maxProperties" : 3}'
)
LIMITS_BYTES = 1106
VALUE_UNSIGNED_WITH_ERROR_MESSAGE = (
    '{ "type": "object","properties" : {"value": {"minimum": 0, "multipleOf": 1, "type": "number"}, '
    '"errorMessage": {"maxLength": 256, "type": "string"}},"required": ["value", "errorMessage"], "maxProperties" : 2}'
)

LIMIT_CURR_SET = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"value": '
    + CURRENT_WITH_TYPE
    + '},"required": ["value"], "maxProperties" : 1},"resultType": {"maxLength": 256, "type": "string"}}'
)
LIMIT_CURR_GET = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"valueName": '
    + CURRENTS
    + '},"required": ["valueName"], "maxProperties" : 1},"resultType": '
    + VALUE_UNSIGNED_WITH_ERROR_MESSAGE
    + "}"
)
# "As LimitCurrSet with the TempWithType schema", "as LimitCurrGet with the Temps schema".
LIMIT_TEMP_SET = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"value": '
    + TEMP_WITH_TYPE
    + '},"required": ["value"], "maxProperties" : 1},"resultType": {"maxLength": 256, "type": "string"}}'
)
LIMIT_TEMP_GET = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"valueName": '
    + TEMPS
    + '},"required": ["valueName"], "maxProperties" : 1},"resultType": '
    + VALUE_UNSIGNED_WITH_ERROR_MESSAGE
    + "}"
)

PAB_POTI_GET = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"unitNo": {"maximum": 31, "minimum": 0, '
    '"multipleOf": 1, "type": "number"}, "busNo": {"maximum": 1, "minimum": 0, "multipleOf": 1, "type": "number"}},'
    '"required": ["unitNo", "busNo"], "maxProperties" : 2},"resultType": { "type": "object","properties" : {"value": '
    '{"minimum": 0, "multipleOf": 1, "type": "number"}, "errorMessage": {"maxLength": 256, "type": "string"}},'
    '"required": ["value", "errorMessage"], "maxProperties" : 2}}'
)

# -- the type-plate service ----------------------------------------------------

TEXT256 = (
    '{"accessNodeType": {"maxLength": 256, "type": "string"}, "permissions": {"read": ["reader"], "write": []}, '
    '"readOnly": true, "store": false}'
)
ORDER = (
    '{"accessNodeType": {"maximum": 999999999, "minimum": 0, "multipleOf": 1, "type": "number"}, '
    '"permissions": {"read": ["reader", "service"], "write": ["service"]}, "readOnly": false, "store": false}'
)
VALUE_HEAD = '{"accessNodeType" : '
EEPROM_TAIL = (
    ', "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}, '
    '"description": "stored in eeprom"}'
)
ARRAY_HEAD = '{"type": "array","items": '
NO_PERMS = '{"permissions" : {"read": [], "write": []}, '
OPTION_PERMS = '{"permissions" : {"read": ["reader", "service"], "write": ["service"]}, '
T5000 = ', "timeoutInMs" : 5000 }'
VOID_ARGS = (
    '"functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},'
    '"resultType": '
)
UNITCONN = (
    '{ "type": "object","properties" : {"serialNumber": {"maxLength": 6, "type": "string"}, "ipAddress": '
    '{"maxLength": 45, "type": "string"}, "hostname": {"maxLength": 40, "type": "string"}, "generation": '
    + '{"enum" : ["Unknown", "VTA520", "VTx930"]}'
    + '},"required": ["serialNumber", "ipAddress", "hostname", "generation"], "maxProperties" : 4}'
)
DEVCONF = (
    '{ "type": "object","properties" : {"enabled": {"type": "boolean"}, "noOfRfPaths": {"maximum": 32, "minimum": 1, '
    '"multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, "multipleOf": 1, '
    '"type": "number"}},"required": ["enabled", "noOfRfPaths", "noOfRfPathGroups"], "maxProperties" : 3}'
)
ADDRS = '{"type": "array","items": {"minimum": 0, "multipleOf": 1, "type": "number"},"minItems": 32,"maxItems": 32}'
HWOPTION = (
    '{ "type": "object","properties" : {"optionNr": {"minimum": 0, "multipleOf": 1, "type": "number"}, "partNr": '
    '{"maxLength": 256, "type": "string"}, "partName": {"maxLength": 256, "type": "string"}, "date": '
    '{"maxLength": 256, "type": "string"}},"required": ["optionNr", "partNr", "partName", "date"], "maxProperties" : 4}'
)


def ARRAY(items: str) -> str:
    return ARRAY_HEAD + items + "}"


GET_UNIT_CONNECTIONS = NO_PERMS + VOID_ARGS + ARRAY(UNITCONN) + "}" + T5000
GET_DEVICE_CONFIGS = NO_PERMS + VOID_ARGS + ARRAY(DEVCONF) + "}" + T5000
GET_VTA520_ADDRS = NO_PERMS + VOID_ARGS + ADDRS + "}" + T5000
STORE_SYSTEM_CONFIG_TYPE = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"unitConnections": '
    + ARRAY(UNITCONN)
    + ', "deviceConnections": '
    + ARRAY(UNITCONN)
    + ', "deviceConfs": '
    + ARRAY(DEVCONF)
    + ', "vta520Addrs": '
    + ADDRS
    + '},"required": ["unitConnections", "deviceConnections", "deviceConfs", "vta520Addrs"], "maxProperties" : 4},'
    '"resultType": {"type": "boolean"}}'
)
STORE_SYSTEM_CONFIG = NO_PERMS + STORE_SYSTEM_CONFIG_TYPE + T5000
HW_OPTIONS = VALUE_HEAD + ARRAY(HWOPTION) + EEPROM_TAIL
HW_OPTION_ADD = (
    OPTION_PERMS
    + '"functionNodeType": {"argumentType": { "type": "object","properties" : {"value": '
    + HWOPTION
    + '},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}'
    + T5000
)
HW_OPTION_REMOVE = (
    OPTION_PERMS
    + '"functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"minimum": 0, '
    '"multipleOf": 1, "type": "number"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}'
    + T5000
)

# -- the unit service ----------------------------------------------------------

M1 = TEXT256
M2 = (
    '{"accessNodeType" : '
    + '{"type": "array","items": {"maxLength": 256, "type": "string"}}'
    + ', "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}}'
)
M3 = (
    '{"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["service"], "write": ["service"]}, '
    '"readOnly": false, "store": true}'
)
M4 = (
    '{"accessNodeType": {"type": "number"}, "permissions": {"read": ["reader"], "write": ["reader"]}, '
    '"readOnly": true, "store": false}'
)
P1 = '{"permissions" : {"read": ["expert"], "write": ["expert"]}, '
P2 = '{"permissions" : {"read": [], "write": []}, '
P3 = '{"permissions" : {"read": ["reader", "systemConfigurator"], "write": ["systemConfigurator"]}, '
F1 = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"value": {"maxLength": 256, '
    '"type": "string"}},"required": ["value"], "maxProperties" : 1},"resultType": {"type": "boolean"}}'
)
F2 = (
    '"functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},'
    '"resultType": {"type": "null"}}'
)
T1 = ', "timeoutInMs" : 2000 }'
T2 = ', "timeoutInMs" : 5000 }'

# -- the system-configuration service -----------------------------------------

TAIL_A = (
    ', "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}, '
    '"description": "eeprom stored"}'
)
TAIL_B = ', "readOnly": true, "store": true, "permissions": {"read": ["reader"], "write": []}}'
TAIL_C = ', "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}}'
TAIL_D = ', "readOnly": false, "store": false, "permissions": {"read": [], "write": []}}'
IS_RESOLVING = (
    '{"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": []}, '
    '"readOnly": true, "store": false}'
)
CURRENT_DEVICE = (
    '{"accessNodeType": {"minimum": 0, "multipleOf": 1, "type": "number"}, "permissions": {"read": ["reader"], '
    '"write": []}, "readOnly": true, "store": false}'
)
HEAD_P = '{"permissions" : {"read": ["reader", "service"], "write": ["service"]}, '
HEAD_Q = '{"permissions" : {"read": ["reader", "systemConfigurator"], "write": ["systemConfigurator"]}, '
TIMEOUT_5000 = ', "timeoutInMs" : 5000 }'
TIMEOUT_500000 = ', "timeoutInMs" : 500000 }'
TIMEOUT_1000 = ', "timeoutInMs" : 1000 }'
DEVICE_CONFIG_LIST = (
    '{"type": "array","items": '
    + '{ "type": "object","properties" : {"enabled": {"type": "boolean"}, "noOfRfPaths": {"maximum": 32, '
    '"minimum": 1, "multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, '
    '"multipleOf": 1, "type": "number"}},"required": ["enabled", "noOfRfPaths", "noOfRfPathGroups"], '
    '"maxProperties" : 3}'
    + "}"
)
UNIT_CONNECTION_LIST = (
    '{"type": "array","items": '
    + '{ "type": "object","properties" : {"serialNumber": {"maxLength": 6, "type": "string"}, "ipAddress": '
    '{"maxLength": 45, "type": "string"}, "hostname": {"maxLength": 40, "type": "string"}, "generation": '
    + '{"enum" : ["Unknown", "VTA520", "VTx930"]}'
    + '},"required": ["serialNumber", "ipAddress", "hostname", "generation"], "maxProperties" : 4}'
    + "}"
)
FLAG_LIST = '{"type": "array","items": {"type": "boolean"}}'
NAME_LIST = '{"type": "array","items": {"maxLength": 256, "type": "string"}}'
ADDRESS_ARRAY = (
    '{"type": "array","items": {"minimum": 0, "multipleOf": 1, "type": "number"},"minItems": 32,"maxItems": 32}'
)
INDEX_AND_TEXT = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"device": {"maximum": 31, '
    '"minimum": 0, "multipleOf": 1, "type": "number"}, "value": {"maxLength": 256, "type": "string"}},'
    '"required": ["device", "value"], "maxProperties" : 2},"resultType": {"type": "boolean"}}'
)
INDEX_AND_FLAG = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"device": {"maximum": 31, '
    '"minimum": 0, "multipleOf": 1, "type": "number"}, "value": {"type": "boolean"}},"required": ["device", '
    '"value"], "maxProperties" : 2},"resultType": {"type": "boolean"}}'
)
RF_PATH_SETTINGS = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"deviceIndex": {"maximum": 31, '
    '"minimum": 0, "multipleOf": 1, "type": "number"}, "noOfRfPaths": {"maximum": 32, "minimum": 1, '
    '"multipleOf": 1, "type": "number"}, "noOfRfPathGroups": {"maximum": 32, "minimum": 1, "multipleOf": 1, '
    '"type": "number"}},"required": ["deviceIndex", "noOfRfPaths", "noOfRfPathGroups"], "maxProperties" : 3},'
    '"resultType": {"type": "boolean"}}'
)
INTERNAL_ADDRESS = (
    '"functionNodeType": {"argumentType": { "type": "object","properties" : {"deviceId": {"maximum": 31, '
    '"minimum": 0, "multipleOf": 1, "type": "number"}, "internalAddr": {"maximum": 229, "minimum": 198, '
    '"multipleOf": 1, "type": "number"}},"required": ["deviceId", "internalAddr"], "maxProperties" : 2},'
    '"resultType": {"type": "boolean"}}'
)
NO_ARGUMENT_FLAG = (
    '"functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},'
    '"resultType": {"type": "boolean"}}'
)
NO_ARGUMENT_NULL = (
    '"functionNodeType": {"argumentType": {"type": "object", "properties": {}, "additionalProperties": false},'
    '"resultType": {"type": "null"}}'
)

# -- the examples of the three metadata forms ----------------------------------

FORM1_FLAG = (
    '{"accessNodeType": {"type": "boolean"}, "permissions": {"read": ["reader"], "write": []}, '
    '"readOnly": true, "store": false}'
)
FORM1_UINT_0_31 = '{"maximum": 31, "minimum": 0, "multipleOf": 1, "type": "number"}'
FORM1_TEXT_256 = '{"maxLength": 256, "type": "string"}'
FORM1_EEPROM = (
    '{"accessNodeType": {"description": "eeprom stored", "type": "number"}, "permissions": {"read": ["reader"], '
    '"write": []}, "readOnly": true, "store": false}'
)
FORM2_HEAD = '{"accessNodeType" : '
FORM2_TAIL = ', "readOnly": true, "store": false, "permissions": {"read": ["reader"], "write": []}}'
FORM2_EEPROM_TAIL = (
    ', "readOnly": true, "store": false, "permissions": {"read": [], "write": []}, "description": "eeprom stored"}'
)
FORM3_HEAD = '{"permissions" : {"read": ["operator"], "write": ["operator"]}, '
FORM3_TAIL = ', "timeoutInMs" : 2000 }'
FORM3_NO_ARGUMENT = '{"type": "object", "properties": {}, "additionalProperties": false}'
FORM3_FLAG_ARGUMENT = '{ "type": "object","properties" : {"value": {"type": "boolean"}},"required": ["value"], "maxProperties" : 1}'
FORM3_NO_RESULT = '{"type": "null"}'
ROLE_LIST = '["reader", "service"]'
EMPTY_ROLE_LIST = "[]"
GENERATION = '{"enum" : ["Unknown", "VTA520", "VTx930"]}'

# Interface rows for the form examples; not part of any real interface.
FORM_EXAMPLES_TABLE = """{
  "area": "vtx-business",
  "functions": [
    {"name": "FormExampleFlagToVoid", "ns": "test", "result": {"type": "none"}, "params": [
      {"key": "value", "type": "bool"}
    ]},
    {"name": "FormExampleVoidToFlag", "ns": "test", "result": {"type": "bool"}, "params": []}
  ],
  "interfaces": [
    {"def": "formExamples", "ns": "test", "nodes": [
      {"name": "flag", "kind": "ro", "type": "bool", "read": ["reader"], "write": [], "store": false},
      {"name": "unitNumber", "kind": "value", "type": "uint", "min": "0", "max": "31", "read": ["reader"], "write": ["service"], "store": false},
      {"name": "label", "kind": "ro", "type": "string", "maxLength": 256, "read": ["reader"], "write": [], "store": false},
      {"name": "eepromNumber", "kind": "ro", "type": "decimal", "read": ["reader"], "write": [], "store": false, "description": "eeprom stored"},
      {"name": "generation", "kind": "ro", "type": "Generation", "read": ["reader"], "write": [], "store": false},
      {"name": "eepromGeneration", "kind": "ro", "type": "Generation", "read": [], "write": [], "store": false, "description": "eeprom stored"},
      {"name": "setFlag", "kind": "fn", "fn": "FormExampleFlagToVoid", "read": ["operator"], "write": ["operator"], "timeoutMs": 2000},
      {"name": "query", "kind": "fn", "fn": "FormExampleVoidToFlag", "read": ["operator"], "write": ["operator"], "timeoutMs": 2000}
    ]}
  ]
}
"""

CONFIG = "vtx::systemconf::config"
STATE = "vtx::systemconf::state"
SYNC = "vtx::systemconf::sync"
VTA520 = "vtx::systemconf::vta520"
FORMS = "test::formExamples"

CASES = [
    # limit types and functions
    ("Currents", "type", "vtx::enums::limits::Currents", CURRENTS),
    ("Temps", "type", "vtx::enums::limits::Temps", TEMPS),
    ("CurrentWithType", "type", "vtx::structs::limits::CurrentWithType", CURRENT_WITH_TYPE),
    ("TempWithType", "type", "vtx::structs::limits::TempWithType", TEMP_WITH_TYPE),
    ("Limits", "type", "vtx::structs::limits::Limits", LIMITS),
    ("ValueUnsignedWithErrorMessage", "type", "vtx::structs::ValueUnsignedWithErrorMessage", VALUE_UNSIGNED_WITH_ERROR_MESSAGE),
    ("LimitCurrSet", "function", "vtx::functions::LimitCurrSet", LIMIT_CURR_SET),
    ("LimitCurrGet", "function", "vtx::functions::LimitCurrGet", LIMIT_CURR_GET),
    ("LimitTempSet", "function", "vtx::functions::LimitTempSet", LIMIT_TEMP_SET),
    ("LimitTempGet", "function", "vtx::functions::LimitTempGet", LIMIT_TEMP_GET),
    ("PabPotiGet", "function", "vtx::functions::PabPotiGet", PAB_POTI_GET),
    # the type-plate service
    ("UNITCONN", "type", "vtx::structs::UnitConnection", UNITCONN),
    ("DEVCONF", "type", "vtx::structs::DeviceConfig", DEVCONF),
    ("ADDRS", "type", "vtx::arrays::ArrayVta520Addresses", ADDRS),
    ("HWOPTION", "type", "common::structs::HwOption", HWOPTION),
    ("shared serialNumber", "node", ("common::typeplate::Shared", "serialNumber"), TEXT256),
    ("orderNumber", "node", ("vtx::typeplate::systemConfigs", "orderNumber"), ORDER),
    ("getUnitConnections", "node", ("vtx::typeplate::systemConfigs", "getUnitConnections"), GET_UNIT_CONNECTIONS),
    ("getDeviceConnections", "node", ("vtx::typeplate::systemConfigs", "getDeviceConnections"), GET_UNIT_CONNECTIONS),
    ("getDeviceConfigs", "node", ("vtx::typeplate::systemConfigs", "getDeviceConfigs"), GET_DEVICE_CONFIGS),
    ("getVta520Addrs", "node", ("vtx::typeplate::systemConfigs", "getVta520Addrs"), GET_VTA520_ADDRS),
    ("storeSystemConfig", "node", ("vtx::typeplate::systemConfigs", "storeSystemConfig"), STORE_SYSTEM_CONFIG),
    ("hwOptions options", "node", ("vtx::typeplate::hwOptions", "options"), HW_OPTIONS),
    ("hwOptions add", "node", ("vtx::typeplate::hwOptions", "add"), HW_OPTION_ADD),
    ("hwOptions remove", "node", ("vtx::typeplate::hwOptions", "remove"), HW_OPTION_REMOVE),
    # the unit service
    ("F1", "function", "common::FunctionBoolString", F1),
    ("F2", "function", "common::VoidToVoidFunction", F2),
    ("localTime", "node", ("common::dateTime", "localTime"), M1),
    ("timezone", "node", ("common::dateTime", "timezone"), M1),
    ("availableTimezones", "node", ("common::dateTime", "availableTimezones"), M2),
    ("setLocalTime", "node", ("common::dateTime", "setLocalTime"), P1 + F1 + T1),
    ("setTimezone", "node", ("common::dateTime", "setTimezone"), P1 + F1 + T1),
    ("setReboot", "node", ("vtx::unit::operatingSystem", "setReboot"), P2 + F2 + T2),
    ("setPoweroff", "node", ("vtx::unit::operatingSystem", "setPoweroff"), P2 + F2 + T2),
    ("startMqttClient", "node", ("vtx::unit::conf", "startMqttClient"), M3),
    ("factoryReset", "node", ("vtx::unit::conf", "factoryReset"), P3 + F2 + T2),
    ("humidityRelativePercent", "node", ("vtx::unit::environment", "humidityRelativePercent"), M4),
    ("temp", "node", ("vtx::unit::environment", "temp"), M4),
    ("pressurehPa", "node", ("vtx::unit::environment", "pressurehPa"), M4),
    # the system-configuration service
    ("device-configuration list", "type", "vtx::arrays::VectorDeviceConfig", DEVICE_CONFIG_LIST),
    ("unit-connection list", "type", "vtx::arrays::VectorUnitConnection", UNIT_CONNECTION_LIST),
    ("flag list", "type", "common::BoolVector", FLAG_LIST),
    ("name list", "type", "common::StringVector", NAME_LIST),
    ("address array", "type", "vtx::arrays::ArrayVta520Addresses", ADDRESS_ARRAY),
    ("index and text", "function", "vtx::functions::BoolUintString", INDEX_AND_TEXT),
    ("index and flag", "function", "vtx::functions::BoolUintBool", INDEX_AND_FLAG),
    ("RF path settings", "function", "vtx::functions::BoolRfPathSettings", RF_PATH_SETTINGS),
    ("internal address", "function", "vtx::functions::BoolVta520DeviceAddr", INTERNAL_ADDRESS),
    ("no argument, boolean result", "function", "common::FunctionBoolVoid", NO_ARGUMENT_FLAG),
    ("no argument, no result", "function", "common::VoidToVoidFunction", NO_ARGUMENT_NULL),
    ("config devicesConfig", "node", (CONFIG, "devicesConfig"), VALUE_HEAD + DEVICE_CONFIG_LIST + TAIL_A),
    ("config devicesEnabled", "node", (CONFIG, "devicesEnabled"), VALUE_HEAD + FLAG_LIST + TAIL_B),
    ("config unitsConnection", "node", (CONFIG, "unitsConnection"), VALUE_HEAD + UNIT_CONNECTION_LIST + TAIL_A),
    ("config devicesConnection", "node", (CONFIG, "devicesConnection"), VALUE_HEAD + UNIT_CONNECTION_LIST + TAIL_A),
    ("config addUpdateDevice", "node", (CONFIG, "addUpdateDevice"), HEAD_P + INDEX_AND_TEXT + TIMEOUT_5000),
    ("config addUpdateUnit", "node", (CONFIG, "addUpdateUnit"), HEAD_P + INDEX_AND_TEXT + TIMEOUT_5000),
    ("config removeLastUnit", "node", (CONFIG, "removeLastUnit"), HEAD_P + NO_ARGUMENT_FLAG + TIMEOUT_5000),
    ("config removeLastDevice", "node", (CONFIG, "removeLastDevice"), HEAD_P + NO_ARGUMENT_FLAG + TIMEOUT_5000),
    ("config reResolveAll", "node", (CONFIG, "reResolveAll"), HEAD_P + NO_ARGUMENT_NULL + TIMEOUT_500000),
    ("config syncDeviceTableToAllDevices", "node", (CONFIG, "syncDeviceTableToAllDevices"), HEAD_P + NO_ARGUMENT_NULL + TIMEOUT_500000),
    ("config enableDevice", "node", (CONFIG, "enableDevice"), HEAD_Q + INDEX_AND_FLAG + TIMEOUT_5000),
    ("config updateRfPathSettings", "node", (CONFIG, "updateRfPathSettings"), HEAD_P + RF_PATH_SETTINGS + TIMEOUT_5000),
    ("config clearUnits", "node", (CONFIG, "clearUnits"), HEAD_P + NO_ARGUMENT_NULL + TIMEOUT_5000),
    ("config clearDevices", "node", (CONFIG, "clearDevices"), HEAD_P + NO_ARGUMENT_NULL + TIMEOUT_5000),
    ("config store", "node", (CONFIG, "store"), HEAD_P + NO_ARGUMENT_FLAG + TIMEOUT_5000),
    ("state resolve", "node", (STATE, "resolve"), VALUE_HEAD + NAME_LIST + TAIL_C),
    ("state isResolving", "node", (STATE, "isResolving"), IS_RESOLVING),
    ("state currentDevice", "node", (STATE, "currentDevice"), CURRENT_DEVICE),
    ("sync devicesConnection", "node", (SYNC, "devicesConnection"), VALUE_HEAD + UNIT_CONNECTION_LIST + TAIL_D),
    ("sync devicesConfig", "node", (SYNC, "devicesConfig"), VALUE_HEAD + DEVICE_CONFIG_LIST + TAIL_D),
    ("sync internalVta520DeviceAddresses", "node", (SYNC, "internalVta520DeviceAddresses"), VALUE_HEAD + ADDRESS_ARRAY + TAIL_D),
    ("vta520 validInternalAddresses", "node", (VTA520, "validInternalAddresses"), VALUE_HEAD + ADDRESS_ARRAY + TAIL_C),
    ("vta520 internalDeviceAddresses", "node", (VTA520, "internalDeviceAddresses"), VALUE_HEAD + ADDRESS_ARRAY + TAIL_C),
    ("vta520 setInternalDeviceAddress", "node", (VTA520, "setInternalDeviceAddress"), HEAD_P + INTERNAL_ADDRESS + TIMEOUT_1000),
    # the three metadata forms
    ("form 1 flag", "node", (FORMS, "flag"), FORM1_FLAG),
    ("form 1 uint schema", "node-schema", (FORMS, "unitNumber"), FORM1_UINT_0_31),
    ("form 1 text schema", "node-schema", (FORMS, "label"), FORM1_TEXT_256),
    ("form 1 eeprom stored", "node", (FORMS, "eepromNumber"), FORM1_EEPROM),
    ("form 2", "node", (FORMS, "generation"), FORM2_HEAD + GENERATION + FORM2_TAIL),
    ("form 2 eeprom stored", "node", (FORMS, "eepromGeneration"), FORM2_HEAD + GENERATION + FORM2_EEPROM_TAIL),
    (
        "form 3 with argument",
        "node",
        (FORMS, "setFlag"),
        FORM3_HEAD + '"functionNodeType": {"argumentType": ' + FORM3_FLAG_ARGUMENT + ',"resultType": ' + FORM3_NO_RESULT + "}" + FORM3_TAIL,
    ),
    (
        "form 3 without argument",
        "node",
        (FORMS, "query"),
        FORM3_HEAD + '"functionNodeType": {"argumentType": ' + FORM3_NO_ARGUMENT + ',"resultType": {"type": "boolean"}}' + FORM3_TAIL,
    ),
]
