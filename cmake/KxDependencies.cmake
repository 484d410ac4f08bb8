# Third-party packages, all from Debian (scripts/bootstrap installs them).
set(Boost_NO_WARN_NEW_VERSIONS ON)
find_package(Boost 1.81 EXACT REQUIRED COMPONENTS
  program_options log log_setup filesystem thread system date_time chrono atomic regex)
# FindBoost's imported Boost::log does not say that it is the shared build;
# without the definition the headers name the static library's namespace.
set_property(TARGET Boost::log APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS BOOST_LOG_DYN_LINK)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)

if(KX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()

# The Python interpreter of the build steps and the tests' peers: Debian's,
# which has python3-redis and python3-jsonschema. One found first on PATH (a
# version manager's shim) may lack them and costs seconds per start.
find_program(KX_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT KX_PYTHON3)
  set(KX_PYTHON3 python3)
endif()
