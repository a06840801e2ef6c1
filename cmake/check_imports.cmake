# Fails when the executable EXE imports a library that is neither one of
# Windows' known libraries nor pinned by the installer's manifest.
#
#   cmake -DOBJDUMP=<mingw objdump> -DEXE=<file.exe> -P check_imports.cmake
#
# Windows resolves an executable's imports before any of its code runs, and
# looks for a library that is not a known one in the executable's own folder
# first: a copy planted beside the installer (a Downloads folder, a USB
# stick) would run inside the elevated process. Known libraries always come
# from the system folder. The list holds the known libraries of Windows 7
# through 11 alike (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\
# KnownDLLs) and COMCTL32.DLL, which the manifest's common-controls
# dependency takes from the side-by-side store. Every other system library
# is loaded at run time from the system folder (SystemLibraryFunction).
cmake_minimum_required(VERSION 3.25)

set(allowed
  ADVAPI32.DLL CLBCATQ.DLL COMDLG32.DLL GDI32.DLL IMAGEHLP.DLL IMM32.DLL KERNEL32.DLL
  MSCTF.DLL MSVCRT.DLL NORMALIZ.DLL NSI.DLL OLE32.DLL OLEAUT32.DLL PSAPI.DLL RPCRT4.DLL
  SECHOST.DLL SETUPAPI.DLL SHELL32.DLL SHLWAPI.DLL USER32.DLL WLDAP32.DLL WS2_32.DLL
  COMCTL32.DLL)

if(NOT OBJDUMP OR NOT EXE)
  message(FATAL_ERROR "usage: cmake -DOBJDUMP=... -DEXE=... -P check_imports.cmake")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${EXE} OUTPUT_VARIABLE dump RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${EXE} failed (${code})")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "${EXE}: no import table found")
endif()
set(refused)
foreach(line ${lines})
  string(REGEX REPLACE "^DLL Name: *" "" name "${line}")
  string(STRIP "${name}" name)
  string(TOUPPER "${name}" upper)
  if(NOT upper IN_LIST allowed)
    list(APPEND refused ${name})
  endif()
endforeach()
if(refused)
  string(REPLACE ";" ", " refused "${refused}")
  message(FATAL_ERROR "${EXE} imports libraries that are not known system libraries: ${refused}; "
                      "load them at run time from the system folder (SystemLibraryFunction)")
endif()
message(STATUS "${EXE}: imports known system libraries only")
