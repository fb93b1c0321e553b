# libxlsxwriter, the library under src/platform/xlsx, and the releases its workbook closer is written for.
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
# libxlsxwriter 1.1, from 1.1.4 on: freeing an unsaved workbook leaves its sheets' row files open, and
# no function of the library closes them, so the workbook's closer (src/platform/xlsx/workbook.cpp)
# closes them through the worksheet's own `optimize_tmpfile` field. Another series may keep those
# files elsewhere or close them itself: check the closer against it before widening this range. The
# release is read from the header, as some distributions' pkg-config files give the ABI number instead.
find_file(XLSXWRITER_HEADER xlsxwriter.h HINTS ${XLSXWRITER_INCLUDEDIR} ${XLSXWRITER_INCLUDE_DIRS} REQUIRED)
file(STRINGS ${XLSXWRITER_HEADER} XLSXWRITER_RELEASE REGEX "^#define LXW_VERSION \"")
string(REGEX REPLACE "^#define LXW_VERSION \"([0-9.]+)\".*" "\\1" XLSXWRITER_RELEASE "${XLSXWRITER_RELEASE}")
if(NOT XLSXWRITER_RELEASE MATCHES "^[0-9]+\\.[0-9]+" OR XLSXWRITER_RELEASE VERSION_LESS 1.1.4
   OR XLSXWRITER_RELEASE VERSION_GREATER_EQUAL 1.2)
  message(FATAL_ERROR "libxlsxwriter ${XLSXWRITER_RELEASE} (${XLSXWRITER_HEADER}): the workbook closer is "
                      "written against the 1.1 series from 1.1.4 on")
endif()
