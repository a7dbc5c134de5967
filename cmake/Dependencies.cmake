# Libraries from Debian packages (scripts/packages.d lists them; scripts/setup.sh installs them).
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(glm REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# utfcpp is header-only; Debian installs it under /usr/include/utf8cpp.
find_path(UTFCPP_INCLUDE_DIR utf8.h PATH_SUFFIXES utf8cpp REQUIRED)
add_library(utfcpp INTERFACE)
target_include_directories(utfcpp SYSTEM INTERFACE ${UTFCPP_INCLUDE_DIR})

pkg_check_modules(DUKTAPE REQUIRED IMPORTED_TARGET duktape)
pkg_check_modules(LIBMD REQUIRED IMPORTED_TARGET libmd)
add_library(duktape ALIAS PkgConfig::DUKTAPE)
# The host rasterises what custom controls and overlays draw.
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo)

if(NOT TARGET glm::glm)
    add_library(glm::glm ALIAS glm)
endif()
