# Third-party packages, all from Debian (scripts/bootstrap installs them).
set(Boost_NO_WARN_NEW_VERSIONS ON)
find_package(Boost 1.81 EXACT REQUIRED COMPONENTS
  program_options log log_setup filesystem thread system date_time chrono atomic regex)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)

if(KX_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
